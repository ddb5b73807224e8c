#include "Part.h"

namespace qarv::zoxt
{

Part::Part() = default;

} // namespace qarv::zoxt
