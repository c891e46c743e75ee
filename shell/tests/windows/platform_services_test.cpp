// The Windows platform services: the session directory from the known folder "Profile" and its
// private access list, the link scheme in the registry, single instance, external addresses.
#include "external_url_windows.hpp"
#include "session_dir.hpp"
#include "session_fs.hpp"
#include "url_scheme_windows.hpp"
#include "windows_security.hpp"
#include "windows_test_support.hpp"

#include <aclapi.h>
#include <algorithm>
#include <knownfolders.h>
#include <sddl.h>
#include <shlobj.h>

namespace talvex {
namespace {
using namespace talvex::windows_testing;

class EnvironmentGuard {
public:
  explicit EnvironmentGuard(const wchar_t *name) : name_(name) {
    // Calling with no buffer returns the size the value needs, terminator included; a result of 0
    // is taken to mean the variable is unset.
    DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (n > 0) {
      saved_.resize(n);
      // The second call returns the length without the terminator, so this resize drops the extra
      // slot the first size counted: a value "abc" gives 4, then 3.
      saved_.resize(::GetEnvironmentVariableW(name, saved_.data(), n));
      had_ = true;
    }
  }
  // Passing nullptr deletes the variable, so one that was unset when the guard was made is unset
  // again afterwards and the test's changes do not outlive it.
  ~EnvironmentGuard() { ::SetEnvironmentVariableW(name_, had_ ? saved_.c_str() : nullptr); }

private:
  const wchar_t *name_;
  std::wstring saved_;
  bool had_ = false;
};

// Asks the shell for the profile known folder; the string it returns belongs to the caller and is
// freed here, and a null result gives an empty path.
fs::path profile_folder() {
  PWSTR path = nullptr;
  EXPECT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path)));
  fs::path out = path ? fs::path(path) : fs::path();
  ::CoTaskMemFree(path);
  return out;
}

// The guard puts the variable back after the loop below has set it several times; unsetting it
// first makes the default location the one checked.
TEST(WindowsSessionDirectory, ProfileFolderUnlessTheEnvironmentSaysOtherwise) {
  EnvironmentGuard guard(L"TALVEX_SESSION_RUNTIME_DIR");
  ::SetEnvironmentVariableW(L"TALVEX_SESSION_RUNTIME_DIR", nullptr);
  const auto profile = profile_folder();
  ASSERT_FALSE(profile.empty());
  EXPECT_EQ(session_directory(), profile / ".talvex" / "runtime");

  // The empty value sets the variable to an empty string rather than deleting it, and the
  // directory must then be that empty path, not the default.
  for (const wchar_t *value : {L"C:\\sessions", L"relative\\dir", L""}) {
    ::SetEnvironmentVariableW(L"TALVEX_SESSION_RUNTIME_DIR", value);
    EXPECT_EQ(session_directory(), fs::path(value)) << "used unchanged, even empty";
  }
}

// The SIDs an access list grants something to, sorted.
std::vector<std::wstring> granted_sids(const fs::path &p) {
  // Only access-allowed entries are collected; deny entries and other types are skipped, and the
  // descriptor owns the memory that dacl points into, hence the single LocalFree.
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::vector<std::wstring> out;
  if (::GetNamedSecurityInfoW(p.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return {L"unreadable"};
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACE_HEADER *ace = nullptr;
    if (!::GetAce(dacl, i, reinterpret_cast<void **>(&ace)) ||
        ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
      continue;
    LPWSTR text = nullptr;
    // SidStart is the first field of the SID stored inside the entry, so its address is the SID
    // itself.
    if (::ConvertSidToStringSidW(&reinterpret_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart, &text)) {
      out.emplace_back(text);
      ::LocalFree(text);
    }
  }
  ::LocalFree(sd);
  // Sorting makes the comparison independent of the order of entries in the list.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(WindowsSessionDirectory, CreatedDirectoriesAndFilesAdmitOnlyTheUser) {
  TempDir tmp;
  const auto before = granted_sids(tmp.path());
  const auto dir = tmp.path() / "a" / "runtime";
  ASSERT_TRUE(make_private_dirs(dir).ok());
  ASSERT_TRUE(write_private_file(dir / "f", "x", false).ok());
  const auto user = current_user_sid();
  ASSERT_TRUE(user.ok()) << user.error();
  std::vector<std::wstring> expected = {user.value(), L"S-1-5-18"}; // the user and SYSTEM
  std::sort(expected.begin(), expected.end());
  for (const auto &p : {tmp.path() / "a", dir, dir / "f"})
    EXPECT_EQ(granted_sids(p), expected) << p;
  // The snapshot was taken before make_private_dirs ran, so this checks that only newly created
  // levels get the private list.
  EXPECT_EQ(granted_sids(tmp.path()), before) << "an existing directory is left alone";
  EXPECT_TRUE(make_private_dirs(dir).ok()) << "existing directories are fine";
}

TEST(WindowsUrlScheme, RegisteredForTheRunningExecutableIdempotently) {
  const auto exe = running_executable();
  ASSERT_TRUE(exe.ok()) << exe.error();
  // With the executable at C:\x\talvex-ads.exe this is "C:\x\talvex-ads.exe" "%1", both parts
  // quoted.
  const std::wstring expected = L"\"" + exe.value().wstring() + L"\" \"%1\"";

  // A stale entry (an older install elsewhere) is corrected; a second run changes nothing.
  ASSERT_TRUE(register_url_scheme(L"talvex-ads", L"C:\\old\\talvex-ads.exe").ok());
  // The first run overwrites the stale command just written; the second shows a repeat
  // registration leaves it the same.
  for (int run = 0; run < 2; ++run) {
    auto registered = register_url_scheme(L"talvex-ads", exe.value());
    ASSERT_TRUE(registered.ok()) << registered.error();
    auto command = registered_url_command(L"talvex-ads");
    ASSERT_TRUE(command.ok()) << command.error();
    EXPECT_EQ(command.value(), expected);
  }
  // The value's data is not fetched (null buffers); only its presence and its string type are
  // checked.
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\talvex-ads", 0,
                            KEY_QUERY_VALUE, &key),
            ERROR_SUCCESS);
  DWORD type = 0;
  EXPECT_EQ(::RegQueryValueExW(key, L"URL Protocol", nullptr, &type, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  ::RegCloseKey(key);
  EXPECT_FALSE(registered_url_command(L"talvex-unregistered-scheme").ok());
}

TEST(WindowsExternalUrl, RefusedAddressesNeverReachTheDesktop) {
  for (const char *url : {"javascript:alert(1)", "file:///C:/Windows/win.ini",
                          "https://example.com/a b", "talvex-ads://sso/result?code=1", ""}) {
    auto opened = open_external_url(url);
    ASSERT_FALSE(opened.ok()) << url;
    // rfind with position 0 only matches at the start, so this is a prefix check.
    EXPECT_EQ(opened.error().rfind("url not allowed: ", 0), 0u) << opened.error();
  }
}

TEST(WindowsSingleInstance, SecondStartHandsItsLinkToTheFirstAndExits) {
  TempDir tmp;
  const auto stop = (tmp.path() / "stop").string();
  // The process id in the name keeps parallel test runs from finding each other's first instance.
  const std::string app = "talvex-ads-test-" + std::to_string(::GetCurrentProcessId());
  // The ampersand and the space check that the link survives quoting on the command line and the
  // hand-over unchanged.
  const std::string link = "talvex-ads://sso/result?code=a&state=b c";

  Child first(peer_exe(), {"instance", app, stop});
  ASSERT_TRUE(first.wait_for("primary")) << first.out();

  const auto start = Clock::now();
  Child second(peer_exe(), {"instance", app, stop, link});
  EXPECT_EQ(second.wait(10s), 0) << second.out();
  EXPECT_NE(second.out().find("forwarded"), std::string::npos) << second.out();
  EXPECT_LT(Clock::now() - start, 5s) << "a second start ends at once";
  ASSERT_TRUE(first.wait_for("received")) << first.out();
  const auto received = first.out();
  // The peer prints the received arguments as a JSON array, so the link must be the last element:
  // its closing quote directly followed by the bracket.
  EXPECT_NE(received.find("\"" + link + "\"]"), std::string::npos) << received;

  // Two more in a row are both delivered; once the first has ended, a start is first again.
  for (const char *arg : {"--handoff=0123456789abcdef0123456789abcdef01234567", "x"}) {
    Child again(peer_exe(), {"instance", app, stop, arg});
    EXPECT_EQ(again.wait(10s), 0);
    EXPECT_TRUE(first.wait_for(std::string(arg) + "\"]")) << first.out();
  }
  std::ofstream(stop) << "stop";
  EXPECT_EQ(first.wait(), 0);
  // The stop file is removed before the next start, otherwise the new first instance would see it
  // and end at once.
  fs::remove(stop);
  Child next(peer_exe(), {"instance", app, stop});
  EXPECT_TRUE(next.wait_for("primary")) << next.out();
  std::ofstream(stop) << "stop";
  EXPECT_EQ(next.wait(), 0);
}

} // namespace
} // namespace talvex
