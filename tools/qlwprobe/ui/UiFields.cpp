// `field [exact] settings NAME…` and `field [exact] ROW NAME…`: values of the document's settings,
// or of the pattern at a row of the structures pane, under the names the preferences give them;
// `exact` prints numbers with every digit that tells one double from the next.
#include "UiApi.h"

#include <cstdio>
#include <map>

#include "QLCrystalPattern.h"
#include "QLMixturePattern.h"
#include "QLObservedPattern.h"
#include "QlwDoc.h"

namespace qlwui {
namespace {
// Read only by FieldNumber. The guard in RunField sets it for the one command line and puts it
// back afterwards, so `exact` never reaches later commands.
bool g_exactNumbers = false;

// Built on first call, so readers registered from static initializers, such as g_standardFields,
// find the map already built whatever the order of initialization.
std::map<std::string, SettingsField>& SettingsFields() {
  static std::map<std::string, SettingsField> fields;
  return fields;
}

std::map<std::string, PatternField>& PatternFields() {
  static std::map<std::string, PatternField> fields;
  return fields;
}

// Rows as the structures pane lists the tree: an expanded mixture's components below it.
void CollectPatterns(const CQLPatternList& list, std::vector<CQLPattern*>& rows) {
  // Depth-first, each parent before its components. For example, [A, M expanded with B and C, D]
  // gives rows 0 A, 1 M, 2 B, 3 C, 4 D; with M collapsed, D becomes row 2.
  for (const CQLPatternPtr& p : list) {
    rows.push_back(p.get());
    // Components are walked only when the list exists and the pattern is expanded, so collapsed
    // mixtures hide their rows just as the pane does.
    if (const CQLPatternList* components = p->GetComponents(); components && p->IsExpanded())
      CollectPatterns(*components, rows);
  }
}

// The empty string for any other kind turns off the starred lookup in RunField.
const char* KindPrefix(const CQLPattern& p) {
  switch (p.GetPatternType()) {
    case kPatternCrystal: return "Crystal";
    case kPatternMixture: return "Mixture";
    case kPatternObserved: return "Observed";
    default: return "";
  }
}

// Keyed by the PREFIX before the colon; each reader gets the KEY after it.
std::map<std::string, PatternKeyField>& PatternKeyFields() {
  static std::map<std::string, PatternKeyField> fields;
  return fields;
}

// A PREFIX:KEY name read by its family; false when the name is none of them.
bool ReadKeyField(CQLPattern& pattern, const std::string& name, std::string& value) {
  // Splits at the first colon only, so "A:b:c" is read by family "A" with key "b:c".
  const size_t colon = name.find(':');
  if (colon == std::string::npos) return false;
  const auto family = PatternKeyFields().find(name.substr(0, colon));
  // False both for an unknown family and for a key the family's reader rejects; the caller then
  // falls back to the named fields.
  return family != PatternKeyFields().end() && family->second(pattern, name.substr(colon + 1), value);
}

void RunField(const Line& given) {
  // A copy, so `exact` can be erased and the target is word 1 in both forms of the line.
  Line line = given;
  // Only the word right after the command counts, so in `field settings exact` the word `exact` is
  // taken as a field name.
  const bool exact = line.words.size() > 1 && line.words[1] == "exact";
  if (exact) line.words.erase(line.words.begin() + 1);
  // The destructor clears the flag on every exit, including a thrown Failure, so the next command
  // prints 10 significant digits again.
  struct ExactNumbers {
    explicit ExactNumbers(bool on) { g_exactNumbers = on; }
    ~ExactNumbers() { g_exactNumbers = false; }
  } exactNumbers(exact);
  const std::string& where = line.Word(1, "settings or row");
  // After `exact` is removed, the line needs the command, a target and at least one name.
  if (line.words.size() < 3) throw Failure("missing field name");
  if (where == "settings") {
    CDiffractionSettings* settings = Document()->GetSettings();
    if (!settings) throw Failure("the document has no settings");
    // Names are printed in the given order. An unknown name throws after the earlier names have
    // already been printed.
    for (size_t i = 2; i < line.words.size(); ++i) {
      const auto field = SettingsFields().find(line.words[i]);
      if (field == SettingsFields().end()) throw Failure("no settings field " + line.words[i]);
      Print(line.words[i] + ": " + field->second(*settings));
    }
    return;
  }
  // Rows are rebuilt on each call, so a row number follows the current expansion of mixtures.
  std::vector<CQLPattern*> rows;
  CollectPatterns(Document()->GetPatterns(), rows);
  // "settings" is tested first and is never parsed as a row.
  const int row = ParseInt(where, "row");
  // With 3 rows, row 3 fails with "row 3 is out of range (3)". Negative rows fail too.
  if (row < 0 || static_cast<size_t>(row) >= rows.size())
    throw Failure("row " + where + " is out of range (" + std::to_string(rows.size()) + ")");
  CQLPattern& pattern = *rows[static_cast<size_t>(row)];
  for (size_t i = 2; i < line.words.size(); ++i) {
    const std::string& name = line.words[i];
    std::string value;
    // The plain name is tried first.
    auto field = PatternFields().find(name);
    // The kind's line and marker values are named with the kind first (CrystalLineWidth).
    const std::string prefix = KindPrefix(pattern);
    // rfind at position 0 is a starts-with test. On a crystal row, "CrystalLineWidth" misses the
    // plain lookup, the prefix "Crystal" matches, and "*LineWidth" is looked up. On an observed
    // row the same name stays unfound, because the prefix there is "Observed".
    if (field == PatternFields().end() && !prefix.empty() && name.rfind(prefix, 0) == 0) {
      std::string starred = "*";
      starred.append(name, prefix.size(), std::string::npos);
      field = PatternFields().find(starred);
    }
    // Key families are tried before the named fields, so when a family reads the name, any named
    // field of that name is ignored.
    if (ReadKeyField(pattern, name, value)) {
      Print(name + ": " + value);
      continue;
    }
    // A reader that returns false, because the pattern is of the wrong kind or has no crystal,
    // gives the same error as an unknown name.
    if (field == PatternFields().end() || !field->second(pattern, value))
      throw Failure("no field " + name + " in the pattern of row " + where);
    Print(name + ": " + value);
  }
}

// Null when the pattern is not of that kind; the readers below turn null into false.
template <class Kind>
Kind* As(CQLPattern& p) {
  return dynamic_cast<Kind*>(&p);
}

// The constructor runs while g_standardFields is initialized statically. Settings readers return
// the text. Pattern readers write it into v and return true, or return false and leave v
// untouched.
struct StandardFields {
  StandardFields() {
    using S = const CDiffractionSettings&;
    AddSettingsField("FontName", [](S s) { return FieldText(s.m_fontName); });
    AddSettingsField("FontColor", [](S s) { return FieldColour(s.m_fontColor); });
    AddSettingsField("FontSize", [](S s) { return FieldNumber(s.m_fontSize); });
    AddSettingsField("FontStyle", [](S s) { return FieldNumber(s.m_fontStyle); });
    AddSettingsField("TitleSize", [](S s) { return FieldNumber(s.m_titleSize); });
    AddSettingsField("GridColor", [](S s) { return FieldColour(s.m_gridColor); });
    AddSettingsField("GraphPaperColor", [](S s) { return FieldColour(s.m_graphPaperColor); });
    AddSettingsField("FrameColor", [](S s) { return FieldColour(s.m_frameColor); });
    AddSettingsField("SolidBackgroundColour", [](S s) { return FieldColour(s.m_solidBackgroundColor); });
    AddSettingsField("UseSolidBackground", [](S s) { return FieldFlag(s.m_useSolidBackground); });
    AddSettingsField("LogarithmicYAxis", [](S s) { return FieldFlag(s.m_logarithmicYAxis); });
    AddSettingsField("ShowGrid", [](S s) { return FieldFlag(s.m_showGrid); });
    AddSettingsField("ShowLegend", [](S s) { return FieldFlag(s.m_showLegend); });
    AddSettingsField("ShowPlotTitle", [](S s) { return FieldFlag(s.m_showPlotTitle); });
    AddSettingsField("ShowPeakTips", [](S s) { return FieldFlag(s.m_showPeakTips); });
    AddSettingsField("FilmMode", [](S s) { return FieldFlag(s.m_filmMode); });
    AddSettingsField("FilmType", [](S s) { return FieldNumber(s.m_filmType); });
    AddSettingsField("FilmGamma", [](S s) { return FieldNumber(s.m_filmGamma); });
    AddSettingsField("SimulationType", [](S s) { return FieldNumber(s.m_simulationType); });
    AddSettingsField("ProfileType", [](S s) { return FieldNumber(s.m_profileType); });
    AddSettingsField("AxisType", [](S s) { return FieldNumber(s.m_axisType); });
    AddSettingsField("DMin", [](S s) { return FieldNumber(s.m_dMin); });
    AddSettingsField("RestrictMaxNumRefs", [](S s) { return FieldFlag(s.m_restrictMaxNumRefs); });
    AddSettingsField("MaxNumRefs", [](S s) { return FieldNumber(s.m_maxNumRefs); });
    AddSettingsField("TTHPeakWidth", [](S s) { return FieldNumber(s.m_tthPeakWidth); });
    AddSettingsField("Monochromatic", [](S s) { return FieldFlag(s.m_monochromatic); });
    AddSettingsField("Lambda", [](S s) { return FieldNumber(s.m_lambda); });
    AddSettingsField("Lambda2", [](S s) { return FieldNumber(s.m_lambda2); });
    AddSettingsField("LambdaRatio", [](S s) { return FieldNumber(s.m_lambdaRatio); });
    AddSettingsField("EDXTheta", [](S s) { return FieldNumber(s.m_edxTheta); });
    AddSettingsField("EDXPeakWidth", [](S s) { return FieldNumber(s.m_edxPeakWidth); });
    AddSettingsField("TOFTheta", [](S s) { return FieldNumber(s.m_tofTheta); });
    AddSettingsField("TOFDistance", [](S s) { return FieldNumber(s.m_tofDistance); });
    AddSettingsField("TOFResolution", [](S s) { return FieldNumber(s.m_tofResolution); });
    AddSettingsField("LambdaTEM", [](S s) { return FieldNumber(s.m_lambdaTEM); });
    AddSettingsField("PeakWidthTEM", [](S s) { return FieldNumber(s.m_peakWidthTEM); });
    AddSettingsField("Eta", [](S s) { return FieldNumber(s.m_eta); });
    AddSettingsField("AutoColor", [](S s) { return FieldFlag(s.m_autoColor); });
    AddSettingsField("FixedColor", [](S s) { return FieldColour(s.m_fixedColor); });
    AddSettingsField("HideOverlappingLabels", [](S s) { return FieldFlag(s.m_hideOverlappingLabels); });
    AddSettingsField("VisibleXMin", [](S s) { return FieldNumber(s.m_visibleXMin); });
    AddSettingsField("VisibleXMax", [](S s) { return FieldNumber(s.m_visibleXMax); });

    // "*" stands for the kind: CrystalLineStyle, ObservedLineStyle, MixtureLineStyle.
    using P = CQLPattern&;
    using V = std::string&;
    // The comma operator assigns v and then yields true. The "*" names are meant to be reached
    // through the kind prefix, but a literal "*LineStyle" is also found by the plain lookup.
    AddPatternField("*LineStyle", [](P p, V v) { return v = FieldNumber(p.m_lineStyle), true; });
    AddPatternField("*LineWidth", [](P p, V v) { return v = FieldNumber(p.m_lineWidth), true; });
    AddPatternField("*MarkerStyle", [](P p, V v) { return v = FieldNumber(p.m_markerStyle), true; });
    AddPatternField("*MarkerSize", [](P p, V v) { return v = FieldNumber(p.m_markerSize), true; });
    AddPatternField("FillOpacity", [](P p, V v) { return v = FieldNumber(p.m_fillOpacity), true; });
    AddPatternField("*UseShadow", [](P p, V v) { return v = FieldFlag(p.m_useShadow), true; });
    AddPatternField("ShowLabels", [](P p, V v) { return v = FieldFlag(p.m_showLabels), true; });
    AddPatternField("LabelThreshold", [](P p, V v) { return v = FieldNumber(p.m_labelThreshold), true; });
    AddPatternField("LabelHKL", [](P p, V v) { return v = FieldFlag(p.m_labelHKL), true; });
    AddPatternField("LabelDSpacing", [](P p, V v) { return v = FieldFlag(p.m_labelDSpacing), true; });
    AddPatternField("LabelXUnits", [](P p, V v) { return v = FieldFlag(p.m_labelXUnits), true; });
    AddPatternField("LabelRelIntensity", [](P p, V v) { return v = FieldFlag(p.m_labelRelIntensity), true; });
    AddPatternField("LabelPhaseName", [](P p, V v) { return v = FieldFlag(p.m_labelPhaseName), true; });
    AddPatternField("LabelColor", [](P p, V v) { return v = FieldColour(p.m_labelColor), true; });
    AddPatternField("LabelAlignment", [](P p, V v) { return v = FieldNumber(p.m_labelAlignment), true; });
    AddPatternField("RotateLabels", [](P p, V v) { return v = FieldFlag(p.m_rotateLabels), true; });
    AddPatternField("ShowLabelArrowhead", [](P p, V v) { return v = FieldFlag(p.m_labelArrowhead), true; });
    AddPatternField("ShowLabelOutline", [](P p, V v) { return v = FieldFlag(p.m_labelOutline), true; });
    AddPatternField("ShowLabelShadow", [](P p, V v) { return v = FieldFlag(p.m_labelShadow), true; });
    AddPatternField("ShowLabelFrame", [](P p, V v) { return v = FieldFlag(p.m_labelFrame), true; });
    AddPatternField("ShowOverlay", [](P p, V v) {
      // The && short-circuits on a non-crystal pattern, so v is left untouched and false comes
      // back.
      auto* c = As<CQLCrystalPattern>(p);
      return c && (v = FieldFlag(c->m_showOverlay), true);
    });
    AddPatternField("OverlayColor", [](P p, V v) {
      auto* c = As<CQLCrystalPattern>(p);
      return c && (v = FieldColour(c->m_overlayColor), true);
    });
    AddPatternField("OverlayLineStyle", [](P p, V v) {
      auto* c = As<CQLCrystalPattern>(p);
      return c && (v = FieldNumber(c->m_overlayLineStyle), true);
    });
    AddPatternField("OverlayLineWidth", [](P p, V v) {
      auto* c = As<CQLCrystalPattern>(p);
      return c && (v = FieldNumber(c->m_overlayLineWidth), true);
    });
    AddPatternField("ParticleSize", [](P p, V v) {
      // GetCrystal can give null; the crystal-based fields then fail for that row.
      const CQLCrystal* c = p.GetCrystal();
      return c && (v = FieldNumber(c->m_particleSize), true);
    });
    AddPatternField("IsotropicStrain", [](P p, V v) {
      const CQLCrystal* c = p.GetCrystal();
      return c && (v = FieldNumber(c->m_isotropicStrain), true);
    });
    AddPatternField("UseThermalEllipsoids", [](P p, V v) {
      const CQLCrystal* c = p.GetCrystal();
      return c && (v = FieldFlag(c->m_useThermalEllipsoids), true);
    });
    AddPatternField("UsePreferredOrientation", [](P p, V v) {
      const CQLCrystal* c = p.GetCrystal();
      // Any nonzero m_usePreferredOrientation prints as 1.
      return c && (v = FieldFlag(c->m_usePreferredOrientation != 0), true);
    });
    AddPatternField("PreferredOrientationGeometry", [](P p, V v) {
      const CQLCrystal* c = p.GetCrystal();
      return c && (v = FieldNumber(c->m_poGeometry), true);
    });
    AddPatternField("PreferredOrientationVectorType", [](P p, V v) {
      const CQLCrystal* c = p.GetCrystal();
      return c && (v = FieldNumber(c->m_poVectorType), true);
    });
    AddPatternField("PreferredOrientationVector", [](P p, V v) {
      const CQLCrystal* c = p.GetCrystal();
      if (!c) return false;
      // Three components separated by single spaces, for example "0 0 1".
      v = FieldNumber(c->m_poVector[0]) + " " + FieldNumber(c->m_poVector[1]) + " " + FieldNumber(c->m_poVector[2]);
      return true;
    });
    AddPatternField("PreferredOrientationAlignment", [](P p, V v) {
      const CQLCrystal* c = p.GetCrystal();
      return c && (v = FieldNumber(c->m_poAlignment), true);
    });
    AddPatternField("ObservedAutoSetYScale", [](P p, V v) {
      auto* o = As<CQLObservedPattern>(p);
      return o && (v = FieldFlag(o->m_autoYScale), true);
    });
  }
} g_standardFields;
}  // namespace

// operator[] replaces any reader already registered under that name.
void AddSettingsField(const char* name, SettingsField read) { SettingsFields()[name] = read; }
void AddPatternField(const char* name, PatternField read) { PatternFields()[name] = read; }
void AddPatternKeyField(const char* prefix, PatternKeyField read) { PatternKeyFields()[prefix] = read; }

// By default "%.10g" prints 0.1 as "0.1". With `exact`, "%.17g" gives "0.10000000000000001",
// enough digits to tell any double from its neighbours.
std::string FieldNumber(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, g_exactNumbers ? "%.17g" : "%.10g", value);
  return buffer;
}

// Flags are printed as "1" or "0", never as words.
std::string FieldFlag(bool value) { return value ? "1" : "0"; }

// Always eight uppercase hex digits after "0x", so 0xFF0000 prints as "0x00FF0000".
std::string FieldColour(std::uint32_t argb) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(argb));
  return buffer;
}

std::string FieldText(const CString& text) { return text.ToUtf8(); }
}  // namespace qlwui

QLW_UI_COMMAND(field, "field", "[exact] settings|ROW NAME...", qlwui::RunField);
