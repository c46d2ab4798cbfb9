// xmllint (libxml2) as the independent reader of the XML files the code writes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kes_test {

// Success when xmllint finds the file well-formed; otherwise what xmllint objects to.
::testing::AssertionResult XmlLintAccepts(const std::filesystem::path& file);

// The value xmllint gives an XPath expression over the file, such as "string(/Root/Key)" or
// "count(/Root/*)", without the newline xmllint ends it with. Fails the current test
// (non-fatally) when xmllint cannot evaluate it.
std::string XPath(const std::filesystem::path& file, const std::string& expression);

} // namespace kes_test
