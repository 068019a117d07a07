// setenv and unsetenv, which the tests use, on the Windows C runtime too.
#pragma once

#ifdef _WIN32
#include <cstdlib>
#include <string>

inline int setenv(const char* name, const char* value, int) {
    return _putenv((std::string(name) + "=" + value).c_str());
}
inline int unsetenv(const char* name) {
    return _putenv((std::string(name) + "=").c_str());
}
#endif
