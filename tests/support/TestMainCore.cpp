/*
 * Runs every test inside a Qt core application with no GUI.
 */
#include "TestSupport.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return TestSupport::runAllTests(argc, argv);
}
