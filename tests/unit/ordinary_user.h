#pragma once

#include <functional>
#include <string>

namespace tonquel {

// Runs work as an ordinary user and answers what it answers: the permission cases mean
// nothing to root, whom the system lets read and write anything. As root, a forked child gives
// up its privileges first and reports back through a pipe.
std::string as_ordinary_user(const std::function<std::string()>& work);

}  // namespace tonquel
