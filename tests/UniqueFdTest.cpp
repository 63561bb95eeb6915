#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/UniqueFd.h"

namespace bw {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

struct Pipe {
    int readEnd = -1, writeEnd = -1;
    Pipe() {
        int fds[2] = {-1, -1};
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        readEnd = fds[0];
        writeEnd = fds[1];
    }
};

// Every way a descriptor leaves its owner closes it exactly once, and only the owner's.
TEST(UniqueFd, ClosesWhatItOwnsOnceAndNothingElse) {
    const Pipe p;
    {
        UniqueFd first(p.readEnd);
        UniqueFd second(p.writeEnd);
        UniqueFd moved(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(moved.Get(), p.readEnd);
        EXPECT_TRUE(IsOpen(p.readEnd));
        moved = std::move(second);  // closes the read end it held
        EXPECT_FALSE(IsOpen(p.readEnd));
        EXPECT_EQ(moved.Get(), p.writeEnd);
        UniqueFd& alias = moved;
        moved = std::move(alias);  // onto itself: keeps what it holds
        EXPECT_TRUE(IsOpen(p.writeEnd));
        EXPECT_EQ(moved.Get(), p.writeEnd);
    }
    EXPECT_FALSE(IsOpen(p.writeEnd));

    const Pipe q;
    {
        UniqueFd keep(q.readEnd);
        const int released = keep.Release();
        EXPECT_EQ(released, q.readEnd);
        EXPECT_FALSE(keep);
        UniqueFd replaced(q.writeEnd);
        replaced.Reset(released);
        EXPECT_FALSE(IsOpen(q.writeEnd));
        EXPECT_TRUE(IsOpen(q.readEnd));
    }
    EXPECT_FALSE(IsOpen(q.readEnd));
}

// A close that fails is reported, so a writer learns its data may not have landed.
TEST(UniqueFd, CloseReportsItsResult) {
    const Pipe p;
    ::close(p.writeEnd);
    UniqueFd stale(p.writeEnd);  // closed behind the owner's back
    EXPECT_FALSE(stale.Close());
    EXPECT_FALSE(stale);

    UniqueFd live(p.readEnd);
    EXPECT_TRUE(live.Close());
    EXPECT_FALSE(IsOpen(p.readEnd));
    EXPECT_TRUE(live.Close()) << "nothing left to close";
}

}  // namespace
}  // namespace bw
