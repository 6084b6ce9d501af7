#pragma once
// The name of a parameterised test's case from its `name` text, in words
// joined by single underscores ("Full 0, full" gives "Full_0_full"), so that
// a run lists and filters the cases by what they are.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
            else if (!name.empty() && name.back() != '_')
                name += '_';
        return name;
    }
};
