#pragma once
// How the web view paints: Skia's CPU painting when the machine has no usable GPU.

#include <gio/gio.h>

namespace kelvodrim::shell::gtk {

// Chooses Skia's CPU painting for the web view when there is no usable GPU render node and
// the user set nothing. Decided once, before any thread starts.
void prefer_cpu_painting_without_gpu();

// A program we start does not inherit the choice we made for our own view.
void keep_painting_choice_from(GAppLaunchContext* launch);

}  // namespace kelvodrim::shell::gtk
