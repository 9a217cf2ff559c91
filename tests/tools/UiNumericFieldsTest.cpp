// The numeric fields of the inspector's panes and of the document's dialogs, driven in the real
// window: passing through a field stores nothing, a refused entry stores nothing, and a typed
// value is stored as typed, whatever the field shows of it.
#include "ProbeRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Example files under the source tree; the triclinic one is used for the cell fields.
const std::string kRutile = std::string(QLW_SOURCE_DIR) + "/examples/rutile.cif";
const std::string kMeasured = std::string(QLW_SOURCE_DIR) + "/examples/rutile-anatase-measured.dat";
const std::string kTriclinicCell = std::string(QLW_SOURCE_DIR) + "/tests/data/cell-8-9-10.cif";

// How the model keeps a typed value: as typed, in single precision, or converted to another unit.
enum Stored { kTyped, kSingle, kConverted };

// True when text occurs anywhere in out.
bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

qlwtest::ProbeRun RunScript(const std::string& name, const std::string& script) {
  // Each case gets its own scratch folder, named after it, so runs do not share state.
  return qlwtest::RunUiScript(fs::path(qlwtest::ScratchDir()) / ("ui-numeric-" + name), script);
}

// The lines that `field exact READER` printed, in order.
std::vector<std::string> Readings(const std::string& out, const std::string& reader) {
  std::vector<std::string> readings;
  // The UI script output echoes each command as "> command"; the reading printed by field exact is
  // the line right after the echo.
  const std::string line = "> field exact " + reader + "\n";
  for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
    const size_t start = at + line.size();
    // If no newline follows, find returns npos and substr takes the rest of the output.
    readings.push_back(out.substr(start, out.find('\n', start) - start));
  }
  return readings;
}
}  // namespace

// Each field is given a value with more digits than it shows, then focused, passed over with End
// and left with Tab (and its dialog confirmed): the value stored stays the same to the last bit.
TEST(UiNumericFields, PassingThroughAFieldStoresNothing) {
  struct Case {
    const char* name;
    std::string file;
    // setup runs once; its last step reaches the pane or toggles whatever the field needs.
    std::string setup;  // once, after the file is open
    std::string show;   // before each visit: opens the dialog that holds the field
    std::string field;
    std::string typed;
    std::string reader;  // `field exact` arguments
    std::string commit;  // after typing: Return in a pane; OK in a dialog
    // kConverted values are stored in another unit, so only their stability is checked, not their
    // digits.
    Stored stored = kTyped;
  };
  // In dialogs, click 1 confirms with OK.
  const std::string ok = "click 1\n";
  const std::string enter = "key Return\n";
  const std::string params = "tab Parameters\n";
  const std::string format = "tab Format\n";
  // Pane cases leave show empty, so the field stays on screen between visits; dialog cases reopen
  // the dialog through show before each visit and confirm it with OK.
  const Case cases[] = {
      {"wavelength", kRutile, params + "click 2290\n", "", "2317", "1.54056", "settings Lambda", enter},
      {"tth-width", kRutile, params + "click 2290\n", "", "2307", "0.123456", "settings TTHPeakWidth", enter},
      {"d-width", kRutile, "command 33470\n" + params + "click 2290\n", "", "2307", "0.0123456", "settings TTHPeakWidth", enter, kConverted},
      {"eta", kRutile, params + "click 2290\nchoose 2306 Pseudo-Voigt\n", "", "2301", "0.345678", "settings Eta", enter},
      {"tof-angle", kRutile, "command 33478\n" + params + "click 2290\n", "", "2291", "91.23456", "settings TOFTheta", enter, kConverted},
      {"tof-path", kRutile, "command 33478\n" + params + "click 2290\n", "", "2296", "12.3456789", "settings TOFDistance", enter},
      {"tof-resolution", kRutile, "command 33478\n" + params + "click 2290\n", "", "2311", "0.00123456", "settings TOFResolution", enter},
      {"edx-angle", kRutile, "command 33471\n" + params + "click 2290\n", "", "2291", "5.123456", "settings EDXTheta", enter, kConverted},
      {"edx-width", kRutile, "command 33471\n" + params + "click 2290\n", "", "2307", "0.123456", "settings EDXPeakWidth", enter},
      {"electron-voltage", kRutile, "command 33472\n" + params + "click 2290\n", "", "2291", "123.456", "settings LambdaTEM", enter, kConverted},
      {"electron-wavelength", kRutile, "command 33472\n" + params + "click 2290\n", "", "2317", "0.0312345", "settings LambdaTEM", enter},
      {"electron-width", kRutile, "command 33472\n" + params + "click 2290\n", "", "2307", "0.0123456", "settings PeakWidthTEM", enter, kConverted},
      {"particle-size", kRutile, params + "click 2410\n", "", "2411", "1.234567", "0 ParticleSize", enter, kConverted},
      {"strain", kRutile, params + "click 2410\n", "", "2416", "1.234567", "0 Strain", enter, kConverted},
      {"po-alignment", kRutile, params + "click 2530\nclick 2531\n", "", "2543", "0.7654321", "0 Alignment", enter},
      {"po-h", kRutile, params + "click 2530\nclick 2531\n", "", "2536", "3", "0 POVector", enter, kConverted},
      {"cell-a", kTriclinicCell, params + "click 2460\n", "", "2461", "8.1234567", "0 a", enter},
      {"cell-b", kTriclinicCell, params + "click 2460\n", "", "2471", "9.1234567", "0 b", enter},
      {"cell-c", kTriclinicCell, params + "click 2460\n", "", "2481", "10.1234567", "0 c", enter},
      {"cell-alpha", kTriclinicCell, params + "click 2460\n", "", "2463", "91.234567", "0 alpha", enter},
      {"cell-beta", kTriclinicCell, params + "click 2460\n", "", "2472", "92.234567", "0 beta", enter},
      {"cell-gamma", kTriclinicCell, params + "click 2460\n", "", "2486", "93.234567", "0 gamma", enter},
      {"cell-volume", kTriclinicCell, params + "click 2460\n", "", "2491", "765.4321", "0 Volume", enter},
      {"film-gamma", kRutile, "command 33569\n" + format + "click 2240\n", "", "2243", "1.2345", "settings FilmGamma", enter},
      {"text-size", kRutile, format + "click 2510\n", "", "2523", "13", "settings FontSize", enter},
      {"plot-width", kRutile, format + "click 2250\n", "", "2273", "1.23456", "0 CrystalLineWidth", enter, kSingle},
      {"plot-size", kRutile, format + "click 2250\n", "", "2269", "3.23456", "0 CrystalMarkerSize", enter, kSingle},
      {"plot-opacity", kRutile, format + "click 2250\nclick 2272\n", "", "2257", "0.123456", "0 FillOpacity", enter, kSingle},
      {"x-offset", kRutile, format + "click 2390\n", "", "2395", "1.2345678", "0 XOffset", enter},
      {"y-offset", kRutile, format + "click 2390\n", "", "2399", "2.3456789", "0 YOffset", enter},
      {"y-scale", kMeasured, "select 0\n" + format + "click 2390\nclick 2403\n", "", "2404", "1.23456789", "0 YScale", enter},
      {"label-threshold", kRutile, format + "click 2330\nclick 2344\n", "", "2346", "7", "0 LabelThreshold", enter},
      {"overlay-width", kRutile, format + "click 2500\nclick 2260\n", "", "2265", "0.25", "0 OverlayLineWidth", enter, kSingle},
      {"smoothing-radius", kMeasured, "select 0\n" + params + "click 2420\nclick 2421\n", "", "2429", "7", "0 SmoothRadius", enter},
      {"smoothing-width", kMeasured, "select 0\n" + params + "click 2420\nclick 2421\nclick 2426\n", "", "2436", "1.23456", "0 SmoothedLineWidth", enter, kSingle},
      {"smoothing-size", kMeasured, "select 0\n" + params + "click 2420\nclick 2421\nclick 2426\n", "", "2433", "2.23456", "0 SmoothedMarkerSize", enter, kSingle},
      {"background-width", kMeasured, "select 0\n" + params + "click 2210\nclick 2211\n" + format, "", "2237", "1.23456", "0 BackgroundLineWidth", enter, kSingle},
      {"preview-width", kMeasured, "select 0\n" + params + "click 2210\nclick 2211\n" + format, "", "2230", "1.23456", "0 PreviewLineWidth", enter, kSingle},
      {"preview-size", kMeasured, "select 0\n" + params + "click 2210\nclick 2211\n" + format, "", "2227", "2.23456", "0 PreviewMarkerSize", enter, kSingle},
      // The document's dialogs.
      {"dialog-wavelength", kRutile, "command 33485\nclick 3911\n" + ok, "command 33485\n", "3900", "1.5405678", "settings Lambda", ok},
      {"dialog-wavelength2", kRutile, "command 33485\nclick 3911\n" + ok, "command 33485\n", "3902", "1.5443456", "settings Lambda2", ok},
      {"dialog-ratio", kRutile, "command 33485\nclick 3911\n" + ok, "command 33485\n", "3912", "0.5123456", "settings LambdaRatio", ok},
      {"dialog-electron-wavelength", kRutile, "command 33472\n", "command 33485\n", "3950", "0.0312345", "settings LambdaTEM", ok},
      {"dialog-limits-min", kRutile, "", "command 33578\n", "2704", "10.123456", "settings VisibleXMin", ok},
      {"dialog-limits-max", kRutile, "", "command 33578\n", "2701", "70.123456", "settings VisibleXMax", ok},
      {"dialog-width", kRutile, "", "command 33468\n", "2601", "0.123456", "settings TTHPeakWidth", ok},
      {"dialog-dmin", kRutile, "", "command 33482\n", "3002", "0.7123456", "settings DMin", ok},
      {"dialog-cell-a", kTriclinicCell, "", "command 33371\n", "1800", "8.1234567", "0 a", ok},
      {"dialog-cell-alpha", kTriclinicCell, "", "command 33371\n", "1804", "91.234567", "0 alpha", ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same reading is taken three times: before typing, after typing and after passing
    // through.
    const std::string read = "field exact " + c.reader + "\n";
    // Order: open, setup, first reading, type and commit, second reading, focus the field, End,
    // Tab, then OK again only for dialogs (show is not empty), and a third reading.
    const std::string script = "open " + c.file + "\n" + c.setup + read + c.show + "type " + c.field + " " + c.typed +
                               "\n" + c.commit + read + c.show + "focus " + c.field + "\nkey End\nkey Tab\n" +
                               (c.show.empty() ? "" : c.commit) + read;
    const qlwtest::ProbeRun run = RunScript(c.name, script);
    EXPECT_EQ(run.status, 0) << run.out;
    // Any alert means the typed value was refused, which would make the stored value meaningless.
    EXPECT_FALSE(Has(run.out, "alert:")) << run.out;
    const std::vector<std::string> readings = Readings(run.out, c.reader);
    // Exactly three readings, one for each field exact in the script.
    ASSERT_EQ(readings.size(), 3u) << run.out;
    // The typed value must differ from the stored one, or passing through could not be told from
    // typing.
    EXPECT_NE(readings[1], readings[0]) << "the typed value was not taken\n" << run.out;
    // For values kept in another unit the exact digits are not predicted, so only stability is
    // checked.
    if (c.stored != kConverted) {
      // Kept as typed (in single precision where the model keeps it so), not as the field shows it.
      const double typed = std::strtod(c.typed.c_str(), nullptr);
      char text[64];
      // %.17g prints enough digits to tell any two doubles apart; for kSingle the typed value is
      // first rounded to float, so the expected text is that float widened to double.
      std::snprintf(text, sizeof text, "%.17g", c.stored == kSingle ? static_cast<double>(static_cast<float>(typed)) : typed);
      // The reader's text after its first space names the value, so "settings Lambda" expects
      // "Lambda: " followed by the digits.
      EXPECT_EQ(readings[1], c.reader.substr(c.reader.find(' ') + 1) + ": " + text) << run.out;
    }
    // The third reading must match the second to the last digit: passing through stored nothing.
    EXPECT_EQ(readings[2], readings[1]) << run.out;
  }
}

// A refused entry in the width field of a d axis (shown converted from the stored 2θ width) stores
// nothing: after the alert the field shows the stored width again, which leaving it keeps.
TEST(UiNumericFields, RefusedEntriesStoreNothing) {
  // A negative width and a non-number, which give different alerts.
  for (const std::string typed : {"-1", "x"}) {
    SCOPED_TRACE(typed);
    // Switches to the d axis, so the field shows the 2θ width converted; the field's text is
    // printed before and after the refused entry.
    const qlwtest::ProbeRun run =
        RunScript("refused", "open " + kRutile + "\ncommand 33470\ntab Parameters\nclick 2290\nprint 2307\n"
                             "field exact settings TTHPeakWidth\ntype 2307 " + typed + "\nkey Tab\nprint 2307\n"
                             "field exact settings TTHPeakWidth\nfocus 2307\nkey Tab\nfield exact settings TTHPeakWidth\n");
    EXPECT_EQ(run.status, 0) << run.out;
    const std::vector<std::string> readings = Readings(run.out, "settings TTHPeakWidth");
    ASSERT_EQ(readings.size(), 3u) << run.out;
    // 0.10000000000000001 is how %.17g prints the double nearest to 0.1, the stored default here.
    EXPECT_EQ(readings[0], "TTHPeakWidth: 0.10000000000000001");
    EXPECT_EQ(readings[1], readings[0]) << run.out;
    EXPECT_EQ(readings[2], readings[0]) << run.out;
    // Finds the two echoes of print 2307, before and after the refused entry.
    const size_t first = run.out.find("> print 2307\n"), second = run.out.find("> print 2307\n", first + 1);
    ASSERT_NE(second, std::string::npos) << run.out;
    // The echo is 13 characters, so searching for a newline from 14 past its start skips the
    // echo's own newline and finds the end of the printed line; the two printed lines must match.
    EXPECT_EQ(run.out.substr(second, run.out.find('\n', second + 14) - second),
              run.out.substr(first, run.out.find('\n', first + 14) - first))
        << run.out;
    // A non-number must give the invalid-characters alert, a negative width the out-of-range
    // alert.
    EXPECT_TRUE(Has(run.out, typed == "x" ? "alert: Invalid characters." : "alert: Value out of range.")) << run.out;
  }
}

// The same on the pages of Preferences: a value with more digits than its field shows is saved,
// then the field is passed over with End and Tab and the page saved again: the stored bytes stay.
TEST(UiNumericFields, PassingThroughAPreferenceFieldStoresNothing) {
  struct Case {
    const char* page;
    const char* field;
    const char* typed;
    const char* preference;
    // Steps needed on the page before the field can be typed in, such as a click that enables it.
    const char* setup = "";  // on the page, before the field is typed in
  };
  const Case cases[] = {
      {"Diffraction", "2952", "1.5405678", "Lambda"},
      {"Diffraction", "2953", "1.5443456", "Lambda2", "click 2934\n"},
      {"Diffraction", "2939", "0.5123456", "LambdaRatio", "click 2934\n"},
      {"Diffraction", "2935", "0.123456", "TTHPeakWidth"},
      {"Diffraction", "2942", "91.23456", "TOFTheta"},
      {"Diffraction", "2945", "12.3456789", "TOFDistance"},
      {"Diffraction", "2946", "0.00123456", "TOFResolution"},
      {"Diffraction", "2930", "5.123456", "EDXTheta"},
      {"Diffraction", "2933", "0.123456", "EDXPeakWidth"},
      {"Diffraction", "2959", "0.0312345", "LambdaTEM"},
      {"Diffraction", "2960", "123.456", "LambdaTEM"},
      {"Diffraction", "2961", "0.0123456", "PeakWidthTEM"},
      {"Profile", "2973", "0.345678", "Eta"},
      {"Profile", "2970", "0.7123456", "DMin"},
      {"Display", "2992", "1.2345", "FilmGamma"},
      {"Sample", "3050", "1.234567", "ParticleSize"},
      {"Sample", "3052", "1.234567", "IsotropicStrain"},
      {"Sample", "3063", "0.7654321", "PreferredOrientationAlignment", "click 3057\n"},
      {"Labels", "3071", "12.34567", "LabelThreshold"},
      {"Styles", "3039", "1.23456", "CrystalLineWidth"},
      {"Styles", "3037", "3.23456", "CrystalMarkerSize"},
      {"Styles", "3032", "1.23456", "OverlayLineWidth"},
      {"Styles", "3028", "1.23456", "ObservedLineWidth"},
      {"Styles", "3026", "3.23456", "ObservedMarkerSize"},
      {"Styles", "3012", "1.23456", "BackgroundLineWidth"},
      {"Styles", "3021", "1.23456", "MixtureLineWidth"},
      {"Styles", "3019", "3.23456", "MixtureMarkerSize"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Each field gets its own folder, emptied and given a registry subfolder for the store.
    const fs::path folder = fs::path(qlwtest::ScratchDir()) / (std::string("ui-numeric-prefs-") + c.field);
    fs::remove_all(folder);
    fs::create_directories(folder / "registry");
    // Every probe and UI run of a case uses this same environment, so they all read and write the
    // same store.
    const std::string env = "env -u QLW_RUNTIME_DIR QLW_REGISTRY_DIR='" + (folder / "registry").string() + "'";
    const auto get = [&] {
      // Standard error is merged, so a failing prefs-get shows its message in the compared text.
      return qlwtest::RunShell(env + " " + qlwtest::ProbeCommand(std::string("prefs-get ") + c.preference) + " 2>&1").out;
    };
    const auto run = [&](const std::string& script) {
      // Every run must exit with status 0 and raise no alert; failures are reported without
      // stopping the case.
      const qlwtest::ProbeRun r = qlwtest::RunUiScript(folder, script, "", "", env);
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_FALSE(Has(r.out, "alert:")) << r.out;
    };
    // The store is created first, so the reading before typing already holds values.
    ASSERT_EQ(qlwtest::RunShell(env + " " + qlwtest::ProbeCommand("prefs-create") + " >/dev/null 2>&1").status, 0);
    // Opens Preferences and switches to the case's page.
    const std::string open = std::string("command 33369\ntab ") + c.page + "\n";
    const std::string before = get();
    // Types the value, leaves the field with Tab and clicks control 1, the Save button according
    // to the print below.
    run(open + c.setup + "type " + c.field + " " + c.typed + "\nkey Tab\nclick 1\n");
    const std::string saved = get();
    // The store must have changed, or the check below could not tell saving from not saving.
    EXPECT_NE(saved, before) << "the typed value was not saved";
    // Nothing typed leaves the page as it was: Save stays greyed and the store keeps its bytes.
    const qlwtest::ProbeRun passed = qlwtest::RunUiScript(folder, open + "focus " + c.field + "\nkey End\nkey Tab\nprint 1\n", "", "", env);
    EXPECT_EQ(passed.status, 0) << passed.out;
    // Save must still be disabled, so passing through left the page unchanged.
    EXPECT_TRUE(Has(passed.out, "disabled 1: Save")) << passed.out;
    // The stored bytes must be exactly those from the first save.
    EXPECT_EQ(get(), saved);
  }
}
