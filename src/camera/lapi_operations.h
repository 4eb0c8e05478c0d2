#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

// The card's total capacity and its quotas as the camera reports them ("TotalCapability",
// "RecordQuota", "PictureQuota", "AIPictureQuota"; megabytes).
struct SDCardQuotas {
    int totalCapability = 0;
    int recordQuota = 0;
    int pictureQuota = 0;
    int aiPictureQuota = 0;
};

// A camera's answer that should be JSON is not; carries the decoder's explanation.
class JsonDecodingException : public std::exception {
public:
    explicit JsonDecodingException(const std::string &detail)
        : _what("FormatException: " + detail) {}
    const char *what() const noexcept override { return _what.c_str(); }

private:
    std::string _what;
};

// The JSON objects that the network and Wi-Fi operations read and write, members in their own
// order.
using LapiObject = nlohmann::ordered_json;
