#include "TestSupport.h"

#include <QGuiApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    // CTest sets this; test discovery and hand runs may not.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    return TestSupport::runAllTests(argc, argv);
}
