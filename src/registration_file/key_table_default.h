#pragma once

// The registration-file key table shipped with the program, as encrypted table text. Generated once
// by tools/make_key_table; NIMBORA_KEY_TABLE or --key-table-file replace it.
inline constexpr char kDefaultKeyTable[] =
    "eJwVycmSojAAANAPoqvYRPHQBySsQgJIlHAD2VcFAcnX98y7vkADqFwD9yJIypME8pS8Cb4nxBDryJs6bh7Zrez0"
    "xvW+EZjY3T4UtDnE5pqXkWFW5c6eN6xdP8as1tdOo7HHHjZfPb4tJsCgN/XVXDGR74aQIh6Zsssl6Re5vCMpYY6A"
    "dfvYhcgKWGjDepfrsSorQHu/5zmaCyp/MXaLa8bm5TH85UwX46U153AVM3Q2iIEs4bQ8rtBRT70P5B58+VPMZt5x"
    "dIoPXE7WkmL+wxAE0pT1G2x94P7MWlYdGRwxvJaPbaCPm4c+yzZwvL0P7NCuxcQ44mU21dopmn0aJEuP84yLOCtR"
    "I9jHxVuWU6UoT0thOBLb5xr137fVLkdnu4nERtNj7iQxSrA6qpo5DJ1czjSQv4t6RC3M/QEl72chHotZObd7zgj6"
    "Jv1AQHj4IBukdocA5qFhiS69dy5tObcJahTCKm6w4IKWI+GTQtC1EDx5l2pi3PsSergCFIIK9lgkoSaQsKpJ+fv7"
    "o+m3613x9C2bFar4a2Tl3Po/vHGoFtngXhS1LOugPKud9F/8ARbGryM=";
