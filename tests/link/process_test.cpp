// The link across real processes: two omnel-link siblings on swapped channels. The
// wheel's own side is tested across processes with the wheel's tests.
#include <string>
#include <vector>

#include "tests/link/LinkFixture.h"
#include "tests/support/Child.h"

namespace {

Child sibling(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{OMNEL_LINK_PATH, "--mark-sent"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Child(args);
}

}  // namespace

class ProcessTest : public LinkTest {};

TEST_F(ProcessTest, TwoSiblingsOnSwappedChannelsTalkBothWays) {
    Child x = sibling({"--channel", "X", "--peer", "Y"});
    ASSERT_EQ(x.readLine(), "sent: OMNEL FENNOW ATIVADO");
    Child y = sibling({"--channel", "Y", "--peer", "X"});
    EXPECT_EQ(y.readLine(), "sent: OMNEL FENNOW ATIVADO");
    EXPECT_EQ(x.readLine(), "OMNEL FENNOW ATIVADO");
    x.write("to y\n");
    EXPECT_EQ(y.readLine(), "to y");
    EXPECT_EQ(x.readLine(), "sent: to y");
    y.write("to x\n");
    EXPECT_EQ(x.readLine(), "to x");
    int status = 0;
    EXPECT_EQ(y.finish(&status), (Lines{"sent: to x", "sent: OMNEL FENNOW DESLIGADO"}));
    EXPECT_EQ(x.readLine(), "OMNEL FENNOW DESLIGADO");
    EXPECT_EQ(x.finish(&status), (Lines{"sent: OMNEL FENNOW DESLIGADO"}));
}
