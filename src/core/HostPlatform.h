#pragma once

// The platform the program runs on, as the code that starts outside programs branches on it.
enum class HostPlatform { Windows, MacOS, Other };

inline HostPlatform current_host_platform() {
#if defined(Q_OS_WIN)
    return HostPlatform::Windows;
#elif defined(Q_OS_MACOS)
    return HostPlatform::MacOS;
#else
    return HostPlatform::Other;
#endif
}
