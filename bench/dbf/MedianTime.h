#pragma once
// The dBase benchmarks' timing: the median of several runs of one piece of work.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace kavim::bench {

inline double medianMs(const std::function<void()> &fn, int runs = 5)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace kavim::bench
