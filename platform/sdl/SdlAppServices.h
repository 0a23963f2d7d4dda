// App services on the desktop: checked addresses go to the desktop's opener (xdg-open), started without a shell.
#pragma once
#include <sys/types.h>

#include <vector>

#include "platform/AppServices.h"

namespace kf {

class SdlAppServices final : public AppServices {
public:
    ~SdlAppServices() override;
protected:
    void Open(const std::string& url) override;
private:
    void Reap();
    std::vector<pid_t> children_;
};

}  // namespace kf
