#include "RegularFile.h"

#include <filesystem>
#include <system_error>

namespace qarv::zoxt
{

bool isRegularFile(const juce::File& file)
{
    if (file == juce::File())
        return false;
    std::error_code error;
    // u8path: the framework's text is UTF-8 on every platform, the path's native form is not.
    const auto path = std::filesystem::u8path(file.getFullPathName().toStdString());
    return std::filesystem::is_regular_file(path, error) && !error;
}

} // namespace qarv::zoxt
