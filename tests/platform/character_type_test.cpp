// The character type taken from the environment: the locale asked for when it is there,
// C.UTF-8 for a UTF-8 locale that is not installed, and never the numbers' locale.
#include "platform/terminal/character_type.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <stdlib.h>

#include <clocale>
#include <optional>
#include <string>

namespace velm {
namespace {

constexpr const char* kVariables[] = {"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LANG"};

// The locale variables as a case sets them; everything put back afterwards.
class Environment {
 public:
  Environment() {
    for (const char* v : kVariables) {
      const char* value = std::getenv(v);
      saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(v);
    }
  }
  ~Environment() {
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      else ::unsetenv(kVariables[i]);
    }
    std::setlocale(LC_ALL, "C");
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  std::vector<std::optional<std::string>> saved_;
};

TEST(CharacterType, FollowsTheLocaleOrStandsInWithCUtf8) {
  const char* kMissing = "xx_YY.UTF-8";  // no machine has it
  const struct {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, kMissing, true},          // LANG=en_US.UTF-8 over ssh, only C.UTF-8 here
      {nullptr, nullptr, "xx_YY.utf8", true},      // the other spelling
      {kMissing, nullptr, "C", true},              // LC_ALL decides
      {nullptr, kMissing, nullptr, true},          // so does LC_CTYPE
      {"C", nullptr, kMissing, false},             // LC_ALL=C wins over LANG
      {nullptr, nullptr, "xx_YY.ISO-8859-1", false},  // missing and not UTF-8: plain C
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    Environment env;
    if (c.lc_all) ::setenv("LC_ALL", c.lc_all, 1);
    if (c.lc_ctype) ::setenv("LC_CTYPE", c.lc_ctype, 1);
    if (c.lang) ::setenv("LANG", c.lang, 1);
    ::setenv("LC_NUMERIC", "C.UTF-8", 1);  // a locale that is there: still not followed
    FollowTheLocalesCharacterType();
    const std::string what = std::string("LC_ALL=") + (c.lc_all ? c.lc_all : "") +
                             " LC_CTYPE=" + (c.lc_ctype ? c.lc_ctype : "") +
                             " LANG=" + (c.lang ? c.lang : "");
    EXPECT_EQ(std::string(nl_langinfo(CODESET)), c.utf8 ? "UTF-8" : "ANSI_X3.4-1968") << what;
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << what;
  }
}

TEST(CharacterType, NamesUtf8InEitherSpellingAndCase) {
  for (const char* name : {"de_DE.UTF-8", "C.utf8", "en_US.Utf-8", "sr_RS.UTF-8@latin"})
    EXPECT_TRUE(NamesUtf8(name)) << name;
  for (const char* name : {"", "C", "POSIX", "de_DE.ISO-8859-1", "de_DE@euro", "UTF"})
    EXPECT_FALSE(NamesUtf8(name)) << name;
}

}  // namespace
}  // namespace velm
