# Sums the ARM instructions between calls of the function named by -v mark in qemu-user's log
# of "-d in_asm,exec,nochain": each translation block's size is read where qemu translates it,
# and added each time qemu logs the block's run. Prints the count of each stretch between two
# consecutive marks, in order, or "?" when there was none.
/^IN:/ { block = 1; pc = ""; next }
block && /^0x[0-9a-f]+:/ { if (pc == "") pc = substr($1, 3, length($1) - 3); size[pc]++; next }
block { block = 0 }
/^Trace/ {
  split($4, f, "/")
  if ($NF == mark) { if (!in_mark) at[++n] = total; in_mark = 1 }
  else { in_mark = 0; total += size[f[2]] }
}
END {
  if (n < 2) printf "?"
  # %d stops at 2^31 in mawk; the sums are exact doubles far beyond
  for (i = 2; i <= n; i++) printf "%s%.0f", (i > 2 ? " " : ""), at[i] - at[i - 1]
}
