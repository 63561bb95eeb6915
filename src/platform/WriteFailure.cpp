#include "platform/WriteFailure.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace bw {

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

ErrorText WriteFailureReason(int systemError) {
    switch (systemError) {
        case ENOSPC: return ErrorText::Tr("the disk is full", {});
        case EDQUOT: return ErrorText::Tr("the disk quota is used up", {});
        // Reads like a full disk: to the player it is one, only smaller.
        case EFBIG: return ErrorText::Tr("the disk is full for this session (its file size limit, ulimit -f, is reached)", {});
        default: return std::strerror(systemError);
    }
}

}  // namespace bw
