#pragma once
// The "Main" storyboard: every scene of the app, by identifier. Each screen's folder offers the
// builder of its own scene; this is the one place that lists them.
void defineMainStoryboard();
