// File names as the operator types them at the prompts: a name that starts with "~/" names a
// file under the home folder, $HOME; every other name, "~" alone and "~user/..." included, is
// used as typed. Without a HOME (unset or empty) the name is used as typed too.
#pragma once

#include <string>
#include <string_view>

namespace tesk {

std::string expandHome(std::string_view typed);

} // namespace tesk
