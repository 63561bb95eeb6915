#pragma once
// Writes that fail because the session limits them: the game keeps running and says why.
#include <string>

#include "platform/ErrorText.h"

namespace bw {

// A write past the session's file size limit (ulimit -f) would otherwise end the game by
// SIGXFSZ, losing the settings; ignored, the write fails with EFBIG and is reported.
void IgnoreFileSizeSignal();

// The reason for a failed write in the player's words: a full disk and the file size limit say
// so plainly, anything else is the system's own text.
ErrorText WriteFailureReason(int systemError);

}  // namespace bw
