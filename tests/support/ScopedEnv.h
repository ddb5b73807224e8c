#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace morvane_test
{

// Sets an environment variable (value null: removes it) while it lives, and puts back what was
// there before.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        if (const char* old = std::getenv(name))
            previous = old;
        set(value);
    }

    ~ScopedEnv() { set(previous.has_value() ? previous->c_str() : nullptr); }

    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const char* value) const
    {
#if defined(_WIN32)
        _putenv_s(name, value != nullptr ? value : "");
#else
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
#endif
    }

    const char* name;
    std::optional<std::string> previous;
};

} // namespace morvane_test
