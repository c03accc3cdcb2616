// A virtual X display (Xvfb) for the window under a display server, as a user
// sees it: Xvfb picks a free display number itself and ends with the object.
// It takes only clients that show its cookie, which lies in a directory of
// the benchmark's own, so that other users of the machine cannot connect.
#pragma once

#include "harness/child_process.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class VirtualDisplay {
  public:
    // Nothing when Xvfb or xauth is not installed or the server does not come up.
    static std::unique_ptr<VirtualDisplay> start();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    const std::string &name() const { return name_; } // ":N"
    // DISPLAY and XAUTHORITY for a client of this display.
    std::vector<std::pair<std::string, std::string>> clientEnvironment() const;

  private:
    VirtualDisplay() = default;

    std::string directory_; // the authority files, removed with the object
    std::unique_ptr<harness::ChildProcess> server_;
    std::string name_;
};
