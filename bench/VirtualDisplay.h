// A virtual X display (Xvfb) for the window under a display server, as a user
// sees it: Xvfb picks a free display number itself and ends with the object.
#pragma once

#include "ChildProcess.h"

#include <memory>
#include <string>

class VirtualDisplay {
  public:
    // Nothing when Xvfb is not installed or does not come up.
    static std::unique_ptr<VirtualDisplay> start();

    const std::string &name() const { return name_; } // ":N"

  private:
    VirtualDisplay(std::unique_ptr<ChildProcess> server, std::string name)
        : server_(std::move(server)), name_(std::move(name)) {}

    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};
