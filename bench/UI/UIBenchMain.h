#pragma once
// The interface benchmarks' main: offscreen Qt, the main loop on the virtual clock, then every
// benchmark the command line selects.
#include "Platform/Foundation/MainLoop.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

inline int runUIBenchmarks(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    Foundation::MainLoop::instance().useDriver(Foundation::MainLoop::Driver::Virtual);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
