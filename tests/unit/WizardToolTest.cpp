// inkvale-tool wizard refuses bad arguments before any window opens.
#include "TestSupport.h"

#include <gtest/gtest.h>

// A missing script argument and a --default without "=" both exit with 2. A script file that does
// not exist exits with 1 and names the file in the error output.
TEST(WizardTool, RefusesBadArgumentsAndMissingScripts) {
    TScratchDir dir;
    WriteBytes(dir.File("a.wiz"), "*FORM\r\nName=p\r\n");
    const TToolResult noScript = RunTool({"wizard"});
    EXPECT_EQ(noScript.exitCode, 2);
    const TToolResult badDefault = RunTool({"wizard", dir.File("a.wiz"), "--default", "novalue"});
    EXPECT_EQ(badDefault.exitCode, 2);
    const TToolResult missing = RunTool({"wizard", dir.File("missing.wiz")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("missing.wiz")) << missing.err.constData();
}
