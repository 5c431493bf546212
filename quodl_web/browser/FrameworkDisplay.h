#pragma once

namespace quodl
{
    // The framework's own connection to the X server (a Display*), or nullptr
    // before the framework has opened one. Message thread.
    void* frameworkDisplay();
}
