#pragma once

// How a failing comparison shows the framework's values: a text as the text it holds, quoted
// (so that an empty one, or one with a space at its end, shows as such), a list of texts as its
// texts, a file as its path, and a text literal compared with a text as that text. Without
// these, a StringArray or a File shows as the raw bytes of the object, and the literal as a
// pointer. The build puts this header before anything else in every test source, so that every
// comparison of these values prints them alike (gtest finds the functions by the argument's
// namespace).

#include <cstdio>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace juce
{

inline void PrintTo (const String& text, std::ostream* os)
{
    *os << '"';

    for (auto* c = text.toRawUTF8(); *c != 0; ++c)
    {
        const auto byte = (unsigned char) *c;

        if (byte == '"' || byte == '\\')
            *os << '\\' << *c;
        else if (byte == '\n')
            *os << "\\n";
        else if (byte == '\t')
            *os << "\\t";
        else if (byte < 0x20 || byte == 0x7f)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof (escaped), "\\x%02X", byte);
            *os << escaped;
        }
        else
            *os << *c;
    }

    *os << '"';
}

inline void PrintTo (const StringArray& texts, std::ostream* os)
{
    *os << "{ ";

    for (int i = 0; i < texts.size(); ++i)
    {
        if (i > 0)
            *os << ", ";

        PrintTo (texts[i], os);
    }

    *os << (texts.isEmpty() ? "}" : " }");
}

inline void PrintTo (const File& file, std::ostream* os)
{
    PrintTo (file.getFullPathName(), os);
}

} // namespace juce

namespace testing::internal
{

template <>
class FormatForComparison<const char*, juce::String>
{
public:
    static std::string Format (const char* value)
    {
        return value == nullptr ? std::string ("NULL") : ::testing::PrintToString (juce::String::fromUTF8 (value));
    }
};

template <>
class FormatForComparison<char*, juce::String>
{
public:
    static std::string Format (char* value) { return FormatForComparison<const char*, juce::String>::Format (value); }
};

} // namespace testing::internal
