#pragma once
// Keeps a window alive through a network exchange started from it: the
// exchange runs on a worker thread while the calling (UI) thread serves
// window events and calls onTick about every tickMs, so a slow, hung or
// redirecting server never freezes the window and "取消" can be clicked at any
// moment (the exchange's own cancel check then ends it).
//
// work must not touch widgets (it runs on the worker); onTick runs on the
// calling thread and may. An exception from work is rethrown here.
#include <functional>

namespace vkr {

class EventPump;

void RunWhileServingEvents(EventPump& pump, const std::function<void()>& work, const std::function<void()>& onTick = {},
                           int tickMs = 33);

}  // namespace vkr
