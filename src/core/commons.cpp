#include "core/commons.h"

const char *IOException::what() const noexcept {
    if (_what.empty())
        _what = toString().toStdString();
    return _what.c_str();
}
