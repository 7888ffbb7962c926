#pragma once
// Loopback addresses for the simulated cameras of one test process.
//
// The studio derives a camera's stream ports from the last number of the camera's address. Were
// every test process's cameras at 127.0.0.1, concurrent processes would all listen on the same
// first port, and a camera still pushing in one process (its receiver just closed) would feed the
// receiver that another process opened on that port. Each process takes its own block of three
// addresses; the studio's side of a loopback connection stays 127.0.0.1.

#include <QString>

#include <unistd.h>

namespace pravelo::test {

// The index-th camera address of this process, index 0 to 2.
inline QString cameraAddress(int index = 0)
{
    static const int block = static_cast<int>(::getpid() % 80); // 127.0.0.1 .. 127.0.0.240
    return QStringLiteral("127.0.0.%1").arg(1 + block * 3 + index % 3);
}

} // namespace pravelo::test
