// The no-pictures screen: it stands still until answered.
#include "nopictures.h"

#include "screentools.h"
#include "events.h"
#include "surfaces.h"

namespace {

using Action = ScreenAction;

// What a wrong press costs on the no-pictures screen.
const Uint32 kWrongAnswerMs = 100;
// The no-pictures screen's texts.
const int kWarningX = 110, kWarningY = 80;
const int kAnswersX = 45, kFirstAnswerY = 120, kSecondAnswerY = 140;

}  // namespace

bool noFilesFoundDialog()
{
    SDLTTF font(kFontFile, kFontSize);
    SDL_Surface* s = SDL_GetVideoSurface();
    sdlLock(s);
    SDL_FillRect(s, nullptr, 0);
    setColor(font, kSelectedColour);
    font.render(s, "no files found!", kWarningX, kWarningY);
    setColor(font, kPlainColour);
    font.render(s, "START - return to dova configuration", kAnswersX, kFirstAnswerY);
    font.render(s, "SELECT - quit", kAnswersX, kSecondAnswerY);
    sdlUnlock(s);
    // Before the screen shows: a press made once it is seen is an answer, not old input.
    sdlClearEvents();
    SDL_Flip(s);
    Action answer = Action::none;
    while (answer == Action::none) {
        SDL_Event e;
        // The screen stands still until answered: sleep between looks at the queue.
        if (!SDL_PollEvent(&e)) {
            SDL_Delay(kIdlePollMs);
            continue;
        }
        answer = quitLeavesOr(kNoPicturesControls, e);
        if (answer == Action::none)
            SDL_Delay(kWrongAnswerMs);
    }
    return answer == Action::close;
}
