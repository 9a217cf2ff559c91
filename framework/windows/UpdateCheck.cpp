// The update check: one at a time across instances, the request and its headers, the decision
// what to tell, and the preferences that remember what was told.
#include "UpdateCheck.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "KernelObjects.h"
#include "LXApp.h"
#include "LXMessage.h"
#include "LXMutex.h"
#include "LXPreferences.h"
#include "LXUtils.h"
#include "StaticInit.h"
#include "VersionFileParser.h"

namespace {
// Runs one update check at a time across instances by holding a named mutex, then builds the
// version file's address from the QLW_UPDATE_URL origin and a string resource's path, fetches it
// with a product User-Agent, and reduces the listed versions to the newest overall and the newest
// of the program's own major. Decide picks what to tell from that listing and the versions already
// told, kept in preferences. Request always stamps the last-check time and saves the update-check
// group, even after a failure, so an automatic check then waits a full interval. g_running and
// g_deadlineMs are shared with the fetch side.
constexpr UINT kTitle = 1650, kUpdateMessage = 1663, kUpdateExplanation = 1664, kUpgradeMessage = 1665,
               kUpgradeExplanation = 1666, kUpToDate = 1667, kProductKey = 1668, kUpdatesPage = 1669,
               kVersionFile = 1670, kProductPage = 1671;
// If another instance holds the mutex for this long, CheckForUpdates returns without checking.
constexpr DWORD kMutexWaitMs = 5000;
bool g_running = false;
// Zero or negative means DeadlineMs falls back to kDeadlineMs.
int g_deadlineMs = 0;

std::string Utf8(const CString& text) { return text.ToUtf8(); }

CString Load(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// Milliseconds since 1970 of a UTC SYSTEMTIME.
long long MillisecondsOf(const SYSTEMTIME& t) {
  using namespace std::chrono;
  const year_month_day day{year{t.wYear}, month{t.wMonth}, std::chrono::day{t.wDay}};
  // An invalid date counts as the epoch, 0 ms.
  if (!day.ok()) return 0;
  const long long days = sys_days(day).time_since_epoch().count();
  // Example: 1970-01-02 00:00:01.000 gives days = 1, so 86400000 + 1000 = 86401000.
  return ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000LL + t.wSecond * 1000LL + t.wMilliseconds;
}

// "scheme://host[:port]" of a URL, and the rest.
void SplitOrigin(const std::string& url, std::string& origin, std::string& path) {
  const size_t scheme = url.find("://");
  const size_t slash = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
  origin = slash == std::string::npos ? url : url.substr(0, slash);
  path = slash == std::string::npos ? "/" : url.substr(slash);
}

void OpenPage(UINT pageId) {
  const std::string url = CUpdateCheck::PageURL(pageId);
  if (!url.empty()) CUtils::OpenWithShell(CString(url.c_str()), false);
}

// The request of a check that found a connection (or will find out), and what follows it.
void Request(uint32_t own, bool quiet) {
  // Only called from CheckForUpdates, after it has checked g_pStore.
  CLXPreferences& store = *g_pStore;
  UINT page = kUpdatesPage;
  bool visit = false;
  try {
    const std::string url = CUpdateCheck::VersionFileURL();
    CString versionText;
    CUtils::VersionToString(own, versionText);
    CString keyPath;
    store.GetKeyPath(keyPath);
    // Shape: key:W:version:build:(platform:keypath).
    const std::string agent = Utf8(Load(kProductKey)) + ":W:" + Utf8(versionText) + ":" +
                              std::to_string(CLXApp::GetProgramBuildNumber()) + ":(" +
                              LXUpdateCheckQt::PlatformDescription() + ":" + Utf8(keyPath) + ")";
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Accept", "text/xml"}, {"Pragma", "no-cache"}, {"User-Agent", agent}};
    std::string body;
    // An empty URL leaves this at NotConnected, so it is handled as being offline.
    LXUpdateCheckQt::Fetch fetched = LXUpdateCheckQt::Fetch::NotConnected;
    if (!url.empty()) {
      g_running = true;
      fetched = LXUpdateCheckQt::Get(url, headers, body);
      g_running = false;
    }
    if (fetched == LXUpdateCheckQt::Fetch::NotConnected) {
      // Linux tells no connection state: a server that cannot be reached stands for "offline".
      if (!quiet || store.m_UpdateCheckHadInternet.Get()) CLXXUpdateFailed(kLXSeverityMessage, 0, __LINE__).Report();
      store.m_UpdateCheckHadInternet.Set(false);
    } else {
      store.m_UpdateCheckHadInternet.Set(true);
      // Handled by the general catch below: reported, and no page is opened.
      if (fetched == LXUpdateCheckQt::Fetch::Failed) throw CLXXUpdateFailed(kLXSeverityMessage, 0, __LINE__);
      CUpdateCheck::Listing listing;
      if (fetched == LXUpdateCheckQt::Fetch::TooLarge || !CUpdateCheck::ParseVersionFile(body, own, listing))
        throw CLXXUpdateManual(kLXSeverityUser, 0, __LINE__);
      switch (CUpdateCheck::Decide(own, listing, quiet, store.m_UpdateCheckNotify.Get(),
                                   store.m_UpdateCheckLastUpdate.Get(), store.m_UpdateCheckLastUpgrade.Get())) {
        case CUpdateCheck::Tell::Update:
          visit = CUpdateCheck::AskToVisit(listing.newestSameMajor, kUpdateMessage, kUpdateExplanation);
          // Recorded whatever the user answers, so quiet checks do not tell the same version
          // again.
          store.m_UpdateCheckLastUpdate.Set(listing.newestSameMajor);
          break;
        case CUpdateCheck::Tell::Upgrade:
          visit = CUpdateCheck::AskToVisit(listing.newest, kUpgradeMessage, kUpgradeExplanation);
          store.m_UpdateCheckLastUpgrade.Set(listing.newest);
          page = kProductPage;
          break;
        case CUpdateCheck::Tell::UpToDate:
          // Reached only when not quiet; a single OK button.
          CUpdateCheck(Load(kUpToDate), CString(), true).Ask();
          break;
        case CUpdateCheck::Tell::Nothing:
          break;
      }
    }
  } catch (CLXXUpdateManual& e) {
    page = kUpdatesPage;
    visit = e.Report();
  } catch (CLXException& e) {
    e.Report();
  }
  // Opened after the handlers, so both a listing and a manual-update report can lead here.
  if (visit) OpenPage(page);
  SYSTEMTIME now{};
  GetSystemTime(&now);
  store.m_UpdateCheckLastCheck.Set(now);
  store.SaveGroup(CLXPreferences::kGroupUpdateCheck, false);
}
}  // namespace

CUpdateCheck::CUpdateCheck(const CString& message, const CString& explanation, bool oneButton)
    : CLXAlert(LXAppWindows::GetMainWindow()), m_oneButton(oneButton) {
  CString parts[kPartCount];
  parts[0] = Load(kTitle);
  parts[1] = message;
  parts[2] = explanation;
  // Parts in order: title, message, explanation, first button and, for the question form, the
  // second.
  parts[3] = L"OK";
  // Two buttons: the alert's question form, whose default is the second, Cancel.
  if (!oneButton) parts[4] = L"Cancel";
  SetMessage(oneButton ? kInformation : kQuestion, parts, CString());
}

// DoModal's 1 is the OK button.
bool CUpdateCheck::Ask() { return DoModal() == 1; }

bool CUpdateCheck::AskToVisit(uint32_t packedVersion, UINT messageId, UINT explanationId) {
  CString version, message;
  CUtils::VersionToString(packedVersion, version);
  message.Format(Load(messageId).GetString(), version.GetString());
  return CUpdateCheck(message, Load(explanationId), false).Ask();
}

uint32_t CUpdateCheck::ListedVersion(const std::string& text) {
  int major = -1, minor = -1, bugFix = -1, build = 0, used = 0;
  char stage = ' ';
  if (std::sscanf(text.c_str(), " %d.%d.%d%n", &major, &minor, &bugFix, &used) != 3) return 0;
  // %n marks where the three numbers ended; an optional letter and build follow, as in "4.1.2b7"
  // giving build 7, and without them the build stays 0.
  if (std::sscanf(text.c_str() + used, "%c%d", &stage, &build) != 2) build = 0;
  // Parts past their bits would wrap into other versions: 300.0.0 is no 44.0.0.
  if (major < 0 || major > 255 || minor < 0 || minor > 255 || bugFix < 0 || bugFix > 255 || build < 0 || build > 63)
    return 0;
  return CUtils::VersionFromString(CString(text.c_str()).Trim());
}

bool CUpdateCheck::ParseVersionFile(const std::string& bytes, uint32_t own, Listing& listing) {
  // Starts from own, so a listed version at or below own never changes the listing, and Decide
  // then finds nothing newer.
  listing = Listing{own, own};
  std::vector<std::string> texts;
  if (!LXVersionFile::ReadVersionTexts(bytes.data(), bytes.size(), Utf8(Load(kProductKey)), "windows", texts))
    return false;
  for (const std::string& text : texts) {
    const uint32_t v = ListedVersion(text);
    // Texts that fail ListedVersion are skipped, not treated as an error.
    if (v == 0) continue;
    if (v > listing.newest) listing.newest = v;
    // Same major is judged by the top byte of the packed value.
    if (v > listing.newestSameMajor && (v >> 24) == (own >> 24)) listing.newestSameMajor = v;
  }
  return true;
}

CUpdateCheck::Tell CUpdateCheck::Decide(uint32_t own, const Listing& listing, bool quiet, bool notify,
                                        uint32_t lastUpdate, uint32_t lastUpgrade) {
  if (quiet && !notify) return Tell::Nothing;
  // Example: quiet with notify on, newestSameMajor above own but equal to lastUpdate, so this is
  // skipped and the upgrade test decides.
  if (own < listing.newestSameMajor && (!quiet || listing.newestSameMajor > lastUpdate)) return Tell::Update;
  if (own < listing.newest && (!quiet || listing.newest > lastUpgrade)) return Tell::Upgrade;
  return quiet ? Tell::Nothing : Tell::UpToDate;
}

bool CUpdateCheck::IsCheckDue(const SYSTEMTIME& now, const SYSTEMTIME& last, unsigned intervalSeconds) {
  const long long elapsedMs = MillisecondsOf(now) - MillisecondsOf(last);
  // A last check in the future (a clock set back) must not hold checks off until then.
  if (elapsedMs < 0) return true;
  // Example: 86400499 ms rounds to 86400 s, not more than 86400, so not due; 86400500 ms rounds to
  // 86401 s, due.
  const long long seconds = (elapsedMs + 500) / 1000;  // to the nearest half second, as OLE dates round
  return seconds > static_cast<long long>(intervalSeconds);
}

std::string CUpdateCheck::VersionFileURL() {
  const char* server = std::getenv("QLW_UPDATE_URL");
  if (!server || !*server) return {};
  std::string origin, path, ignored;
  // Only the server's scheme, host and port are kept; the path comes from string 1670.
  SplitOrigin(server, origin, ignored);
  SplitOrigin(Utf8(Load(kVersionFile)), ignored, path);
  return origin + path;
}

std::string CUpdateCheck::PageURL(UINT stringId) {
  const std::string url = Utf8(Load(stringId));
  const char* server = std::getenv("QLW_UPDATE_URL");
  // Without the override the page string is used unchanged.
  if (!server || !*server) return url;
  std::string origin, path, ignored;
  SplitOrigin(server, origin, ignored);
  SplitOrigin(url, ignored, path);
  return origin + path;
}

void CUpdateCheck::CheckForUpdates(bool automatic, bool ignoreInterval) {
  CLXApp* app = CLXApp::GetApp();
  // Without an application the own version is 0.
  CheckForUpdates(app ? app->m_versionNumber : 0, automatic, ignoreInterval);
}

bool CUpdateCheck::IsRunning() { return g_running; }

int CUpdateCheck::DeadlineMs() { return g_deadlineMs > 0 ? g_deadlineMs : kDeadlineMs; }

void CUpdateCheck::SetDeadlineMs(int ms) { g_deadlineMs = ms; }

void CUpdateCheck::CheckForUpdates(uint32_t own, bool automatic, bool ignoreInterval) {
  CString name = CString(L"Quillonographic-UpdateCheck-") + g_appGuid.GetText();
  // MakeInstanceName may rename the mutex for the application's instance.
  if (CLXApp* app = CLXApp::GetApp()) name = app->MakeInstanceName(name, -1);
  CLXNamedMutexWait lock(name, kMutexWaitMs);
  if (!lock.Owned() || !g_pStore) return;
  CLXPreferences& store = *g_pStore;
  store.m_UpdateCheckLastCheck.Read();
  // The stored interval is set to the fixed one before every check.
  store.m_UpdateCheckInterval.Set(kIntervalSeconds);
  if (automatic && !ignoreInterval) {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    if (!IsCheckDue(now, store.m_UpdateCheckLastCheck.Get(), store.m_UpdateCheckInterval.Get())) return;
  }
  // No web site exists: without a server to ask, a start-up check has nothing to do.
  if (automatic && VersionFileURL().empty()) return;
  // Both automatic checks and those that ignore the interval run quiet.
  Request(own, automatic || ignoreInterval);
}
