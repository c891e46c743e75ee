/*
 * Checks the external-URL allow-list in three ways that must agree: external_url_allowed, a
 * std::regex built from kExternalUrlAllowList, and check_external_url, whose refusals begin with
 * "url not allowed: ". Lower-case https, http and mailto addresses are admitted when something
 * follows the scheme and there is no whitespace or control character. The only other admitted form
 * is one talvex-seller authorize link, with a non-empty shop id without dots, a request of exactly
 * 43 characters and one fixed provider with nothing after it. Upper-case schemes, leading or
 * trailing whitespace and every other scheme are refused.
 */
#include "external_url.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace talvex {
namespace {

TEST(ExternalUrl, AllowList) {
  const std::string request43(43, 'a');
  const std::string seller = "talvex-seller://shops/shop_1-A/authorize?request=";
  struct {
    std::string url;
    bool allowed;
  } cases[] = {
      {"https://advertising.amazon.com/consent?x=1&y=2", true},
      {"http://127.0.0.1:8787/docs", true},
      {"mailto:ops@example.com?subject=hi", true},
      {seller + request43 + "&provider=amazon-ads", true},
      {"tel:+8613800000000", false},
      {"https://example.com/a b", false},
      {"https://example.com/\tx", false},
      {"https://", false},
      {"http://", false},
      {"mailto:", false},
      {"https://a\vb", false},
      {"talvex-seller://shops/a.b/authorize?request=" + request43 + "&provider=amazon-ads", false},
      {"HTTPS://example.com", false},
      {"ftp://example.com/file", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"talvex-ads://sso/result?code=1", false},
      {"talvex-launcher://product/ads?action=upgrade", false},
      {seller + std::string(42, 'a') + "&provider=amazon-ads", false},
      {seller + std::string(44, 'a') + "&provider=amazon-ads", false},
      {seller + std::string(42, 'a') + "=&provider=amazon-ads", false},
      {seller + request43 + "&provider=other", false},
      {seller + request43 + "&provider=amazon-ads&x=1", false},
      {"talvex-seller://shops//authorize?request=" + request43 + "&provider=amazon-ads", false},
      {" https://example.com", false},
      {"https://example.com\n", false},
      {"", false},
  };
  const std::regex pattern(std::string(kExternalUrlAllowList), std::regex::ECMAScript);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(external_url_allowed(c.url), c.allowed);
    EXPECT_EQ(std::regex_match(c.url, pattern), c.allowed) << "the matcher agrees with the pattern";
    auto checked = check_external_url(c.url);
    EXPECT_EQ(checked.ok(), c.allowed);
    if (!checked)
      EXPECT_EQ(checked.error().rfind("url not allowed: ", 0), 0u);
  }
}

TEST(ExternalUrl, OverlongAddressIsRefusedWithoutExhaustingTheStack) {
  EXPECT_TRUE(
      external_url_allowed("https://e.com/" + std::string(kExternalUrlMaxLength - 14, 'a')));
  EXPECT_FALSE(external_url_allowed("https://e.com/" + std::string(1 << 20, 'a')));
}

} // namespace
} // namespace talvex
