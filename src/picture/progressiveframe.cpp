// The frame of a progressive JPEG from libjpeg's header, with libjpeg's choice of upsampling.
#include "progressiveframe.h"

namespace {

bool coloursOf(const jpeg_decompress_struct* cinfo, JpegColours* colours)
{
    if (cinfo->out_color_space != JCS_RGB || cinfo->quantize_colors)
        return false;
    if (cinfo->jpeg_color_space == JCS_GRAYSCALE && cinfo->num_components == 1)
        *colours = JpegColours::grey;
    else if (cinfo->jpeg_color_space == JCS_YCbCr && cinfo->num_components == 3)
        *colours = JpegColours::ycc;
    else if (cinfo->jpeg_color_space == JCS_RGB && cinfo->num_components == 3)
        *colours = JpegColours::rgb;
    else
        return false;
    return true;
}

// jdsample.c's choice for a component (jinit_upsampler), false where libjpeg filters down the
// picture (it then needs the rows around, which this reader does not keep) or fails.
bool upsampling(const jpeg_decompress_struct* cinfo, FrameComponent* c)
{
    const int hIn = c->h * c->scaled / cinfo->min_DCT_scaled_size;
    const int vIn = c->v * c->scaled / cinfo->min_DCT_scaled_size;
    const int hOut = cinfo->max_h_samp_factor, vOut = cinfo->max_v_samp_factor;
    const bool fancy = cinfo->do_fancy_upsampling && cinfo->min_DCT_scaled_size > 1;
    c->hExpand = c->vExpand = 1;
    c->fancy = false;
    if (hIn == hOut && vIn == vOut)
        return true;
    if (hIn * 2 == hOut && vIn == vOut) {
        c->fancy = fancy && c->sampleWidth > 2;
        c->hExpand = 2;
        return true;
    }
    if ((hIn == hOut && vIn * 2 == vOut && fancy) || (hIn * 2 == hOut && vIn * 2 == vOut && fancy && c->sampleWidth > 2))
        return false;
    if (hIn == 0 || vIn == 0 || hOut % hIn != 0 || vOut % vIn != 0)
        return false;
    c->hExpand = hOut / hIn;
    c->vExpand = vOut / vIn;
    return true;
}

bool componentOf(const jpeg_decompress_struct* cinfo, int index, int mcusPerRow, FrameComponent* c)
{
    const jpeg_component_info& info = cinfo->comp_info[index];
    c->id = info.component_id;
    c->h = info.h_samp_factor;
    c->v = info.v_samp_factor;
    c->quantSlot = info.quant_tbl_no;
    c->widthInBlocks = static_cast<int>(info.width_in_blocks);
    c->heightInBlocks = static_cast<int>(info.height_in_blocks);
    c->paddedWidth = mcusPerRow * c->h;
    c->scaled = info.DCT_scaled_size;
    c->sampleWidth = static_cast<int>(info.downsampled_width);
    const bool sized = c->scaled == 1 || c->scaled == 2 || c->scaled == 4 || c->scaled == 8;
    return sized && c->widthInBlocks >= 1 && c->widthInBlocks <= c->paddedWidth && upsampling(cinfo, c);
}

}  // namespace

bool progressiveFrame(const jpeg_decompress_struct* cinfo, ProgressiveFrame* frame)
{
    if (!cinfo->progressive_mode || cinfo->arith_code || cinfo->data_precision != 8 || !coloursOf(cinfo, &frame->colours))
        return false;
    const int m = cinfo->min_DCT_scaled_size;
    if (m != 1 && m != 2 && m != 4)
        return false;
    frame->width = static_cast<int>(cinfo->image_width);
    frame->height = static_cast<int>(cinfo->image_height);
    frame->outWidth = static_cast<int>(cinfo->output_width);
    frame->outHeight = static_cast<int>(cinfo->output_height);
    frame->count = cinfo->num_components;
    frame->maxH = cinfo->max_h_samp_factor;
    frame->maxV = cinfo->max_v_samp_factor;
    frame->minScaled = m;
    frame->mcusPerRow = static_cast<int>((cinfo->image_width + 8u * frame->maxH - 1) / (8u * frame->maxH));
    frame->mcuRows = static_cast<int>(cinfo->total_iMCU_rows);
    frame->smoothing = cinfo->do_block_smoothing;
    bool taken = frame->outWidth >= 1 && frame->outHeight >= 1;
    for (int c = 0; taken && c < frame->count; ++c)
        taken = componentOf(cinfo, c, frame->mcusPerRow, &frame->comp[c]);
    return taken;
}
