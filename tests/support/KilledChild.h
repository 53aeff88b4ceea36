#pragma once

// Tests of what a killed program leaves behind. The test runs itself once more in a child process
// (this test program, this one test); the child does the test's work up to a point of its choice
// and waits there, and the parent kills it with SIGKILL and looks at what it left. Both run the
// same test body: KilledChild::folder() tells them apart.

#include <QString>

namespace testsupport {

class KilledChild {
public:
    // In the child: the folder the parent named for the child's output. Empty in the parent.
    static QString folder();
    // In the child: tells the parent that the point is reached and waits to be killed.
    [[noreturn]] static void waitForKill();
    // In the parent: runs the current test in a child that writes into Folder, waits until it
    // reaches its point, and kills it. False, with the reason in Why, when the child ended or did
    // not reach the point within a minute.
    static bool runAndKill(const QString& folder, QString* why);
};

}  // namespace testsupport
