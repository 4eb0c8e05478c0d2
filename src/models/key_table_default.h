#pragma once

// The registration-file key table shipped with the program, as encrypted table text. Generated once
// by tools/make_key_table; NIMBORA_KEY_TABLE or --key-table replace it.
inline constexpr char kDefaultKeyTable[] = "";
