// The window's fixed layout in pixels, shared by the parts that are built in
// separate files: the client area, the toolbar along its top edge and the
// status bar along its bottom edge.
#pragma once

namespace window_layout {

constexpr int kClientWidth = 568;
constexpr int kClientHeight = 359;

constexpr int kToolbarHeight = 41;

constexpr int kStatusBarHeight = 25;
constexpr int kStatusBarTop = kClientHeight - kStatusBarHeight;
// Panel 0 of the status bar; panel 1 takes the rest.
constexpr int kPanel0Width = 150;

} // namespace window_layout
