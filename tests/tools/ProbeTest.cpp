// The probe is how the program is checked from outside: its outputs are a contract.
#include <gtest/gtest.h>

#include "HexBytes.h"
#include "ProbeRun.h"
#include "TestSupport.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
using qlwtest::ProbeRun;
using qlwtest::Slurp;

// With withErrors the shell merges standard error into run.out; otherwise standard error goes to
// /dev/null, so run.out holds only standard output and the tests can compare it byte for byte.
ProbeRun Probe(const std::string& args, bool withErrors = false) {
  return qlwtest::RunShell(qlwtest::ProbeCommand(args) + (withErrors ? " 2>&1" : " 2>/dev/null"));
}

// The rutile CIF shipped under the source tree; several tests read it, so its content fixes many
// of the exact numbers expected below.
std::string Example() { return std::string(QLW_SOURCE_DIR) + "/examples/rutile.cif"; }
}  // namespace

// Each case must exit with status 0 and print exactly the expected text, trailing newlines
// included. In the exception case 20481 is 0x5001, so the last line shows that code and the 5 as
// four hex digits each: 5001:0005.
TEST(Probe, PrintsExactTexts) {
  const struct {
    std::string args, expected;
  } cases[] = {
      {"version-pack 1 2 3 b 4", "0x01020384\n1.2.3b4\n"},
      {"exception 20481 1 5", "Internal Error\nAn unknown error (   5) has occurred.\n\n5001:0005\n"},
      {"string 1204", "A system error (^0) has occurred.\n"},
      {"identify " + Example(), "22\n"},
  };
  // The args string streamed into each expectation names the failing case in the gtest message.
  for (const auto& c : cases) {
    const ProbeRun run = Probe(c.args);
    EXPECT_EQ(run.status, 0) << c.args;
    EXPECT_EQ(run.out, c.expected) << c.args;
  }
}

// Each refusal must exit non-zero and leave standard output empty; standard error is discarded by
// Probe, so whatever message is written there is not checked here.
TEST(Probe, RefusesWhatItCannotDo) {
  // The list holds string literals, so each one is copied into a std::string args for the
  // concatenations in the messages.
  for (const std::string args : {"string 99999", "read /nonexistent/structure.cif", "no-such-command", "version-pack 300 2 3 b 4"}) {
    const ProbeRun run = Probe(args);
    EXPECT_NE(run.status, 0) << args;
    EXPECT_EQ(run.out, "") << args;
  }
}

TEST(Probe, ListsTheExampleReflexionsAsCsv) {
  // refl prints CSV: a header row, then one row per reflexion with
  // h,k,l,d,mult,F2,position,intensity,relative.
  const ProbeRun run = Probe("refl " + Example() + " --no-adp --lambda 1.5405 --max 2");
  ASSERT_EQ(run.status, 0);
  // Rutile's two strongest low-angle lines, strongest first; 0 1 1 at its published relative intensity.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "h,k,l,d,mult,F2,position,intensity,relative\n");
  // The search starts with a newline so it only matches at the start of a row, and it ends with a
  // comma so d and mult must match whole, not as a prefix of a longer field.
  EXPECT_NE(run.out.find("\n1,1,0,3.248236,4,"), std::string::npos);
  // This row also pins F2, so a change in structure factors shows up even when d and multiplicity
  // stay the same.
  EXPECT_NE(run.out.find("\n0,1,1,2.487413,8,598.465,"), std::string::npos);
}

TEST(Probe, NeutronStructureFactorOfOneAtomIsItsPublishedLengthSquared) {
  // One atom at the origin: every F2 is b². Cd absorbs strongly; its real part is 4.87 fm.
  const std::string path = qlwtest::ScratchDir() + "/probe-cd.cif";
  // A minimal CIF: a cubic 4 Å cell in P 1 with a single Cd site at the origin and no occupancy
  // column.
  std::ofstream(path) << "data_cd\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n"
                         "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                         "_symmetry_space_group_name_H-M 'P 1'\n"
                         "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                         "_atom_site_fract_y\n_atom_site_fract_z\nCd1 Cd 0 0 0\n";
  // --max 3 limits the listing, so exactly three data rows are expected below.
  const ProbeRun run = Probe("refl " + path + " --radiation neutron --no-adp --max 3");
  ASSERT_EQ(run.status, 0);
  // Counts the data rows, to be matched against the limit passed with --max.
  size_t rows = 0;
  // The loop starts at the header's newline, so the header is skipped; each later newline starts a
  // row, and at + 1 < size stops at the final newline so no empty row after it is parsed.
  for (size_t at = run.out.find('\n'); at != std::string::npos && at + 1 < run.out.size(); at = run.out.find('\n', at + 1)) {
    // h,k,l,d,mult,F2,...
    size_t field = at + 1;
    // Skipping five commas lands on the sixth field, F2.
    for (int i = 0; i < 5; ++i) field = run.out.find(',', field) + 1;
    // stod stops at the next comma, so only F2 is parsed; 4.87 × 4.87 = 23.7169, and every row
    // must match it within 1e-4.
    EXPECT_NEAR(std::stod(run.out.substr(field)), 4.87 * 4.87, 1e-4) << run.out;
    ++rows;
  }
  // Three rows, the number --max 3 allows.
  EXPECT_EQ(rows, 3u) << run.out;
}

TEST(Probe, ReadersWarningsGoToStandardErrorAndTheOutputStaysAsItWas) {
  const std::string path = qlwtest::ScratchDir() + "/probe-lacking-z.lxtx";
  // An LXTX text file whose O1 record gives only x and y, so the reader cannot take it as a site.
  std::ofstream(path) << "TITL  rutile\nCELL  4.5937 4.5937 2.9587  90 90 90\nSPGR  P 42/m n m\nATOM\n"
                         "Ti  Ti1  0 0 0\nO  O1  0.3048 0.3048\n";
  const std::string errors = qlwtest::ScratchDir() + "/probe-lacking-z.err";
  // The whole warning text, newline included, as it must appear on standard error.
  const std::string warning = "warning: Unreadable atom record 'O  O1  0.3048 0.3048'; discarding site 'O1'.\n";
  // Standard error goes to a file so it can be checked apart from standard output.
  const ProbeRun read = qlwtest::RunShell(qlwtest::ProbeCommand("read " + path) + " 2>" + errors);
  EXPECT_EQ(read.status, 0);
  // The pattern is named after the file stem, and only Ti1 is listed: the unreadable O1 record
  // leaves no site behind.
  EXPECT_EQ(read.out,
            "pattern: probe-lacking-z\ncell: 4.593700 4.593700 2.958700 90.0000 90.0000 90.0000\n"
            "space group: P 42/m n m (136)\nsite: Ti1 [Ti:1.0000] 0.000000 0.000000 0.000000 positions 2\n");
  // For read, standard error must hold this one warning and nothing else.
  EXPECT_EQ(Slurp(errors), warning);
  // refl and doc read the same file and must also succeed and warn; their standard error is only
  // searched, since it may hold more than the warning.
  for (const std::string& args : {"refl " + path + " --max 1", "doc " + qlwtest::ScratchDir() + "/probe-lacking-z-out " + path}) {
    // The doc output from an earlier loop pass or test run is removed first, so each doc run
    // starts without a leftover .quillono file.
    std::filesystem::remove(qlwtest::ScratchDir() + "/probe-lacking-z-out.quillono");
    const ProbeRun run = qlwtest::RunShell(qlwtest::ProbeCommand(args) + " 2>" + errors);
    EXPECT_EQ(run.status, 0) << args;
    // The file is rewritten by 2> on each run, so only this command's standard error is searched.
    EXPECT_NE(Slurp(errors).find(warning), std::string::npos) << args << "\n" << Slurp(errors);
  }
}

// The sites are printed as printf prints them, also where a value lies next to halfway between
// two printed ones, and labels outside ASCII come out as UTF-8.
TEST(Probe, ReadPrintsSitesAsPrintfWould) {
  // Several values lie next to halfway between two 6-decimal results, e.g. 0.1234565 between
  // 0.123456 and 0.123457, so the rounding direction matters.
  const char* const coordinates[] = {"0.1234565", "0.0000005", "0.4999995", "0.2500005", "0.0000004999",
                                     "0.5",       "0.125",     "0.7654325", "0.3333333", "0.6666667"};
  // The occupancies are chosen the same way for the 4 decimals they are printed with, e.g. 0.33335
  // between 0.3333 and 0.3334.
  const char* const occupancies[] = {"0.33335", "0.00005", "0.99995", "0.5", "1", "0.12345", "0.25", "0.00004999", "0.1", "0.7"};
  std::string cif =
      "data_halfway\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_alpha 90\n"
      "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n"
      "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n";
  std::string expected = "pattern: halfway\ncell: 5.000000 5.000000 5.000000 90.0000 90.0000 90.0000\nspace group: P 1 (1)\n";
  // Builds the expected text by reading the value through strtof and printing the resulting float
  // with %.*f, so halfway cases round the way the float's binary value lies, not the way the
  // decimal text suggests.
  auto printed = [](const char* text, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, static_cast<double>(std::strtof(text, nullptr)));
    return std::string(buffer);
  };
  // With ten values, (i + 3) % 10 and (i + 7) % 10 each visit every index once, so each coordinate
  // is used as x, as y and as z in different rows.
  for (int i = 0; i < 10; ++i) {
    const char* x = coordinates[i];
    const char* y = coordinates[(i + 3) % 10];
    const char* z = coordinates[(i + 7) % 10];
    // i == 9 gets a label made of non-ASCII UTF-8 bytes, which the read output must pass through
    // unchanged.
    const std::string label = i == 9 ? "\xC3\x84u10" : "Cu" + std::to_string(i);  // sorts last either way
    cif += label + " Cu " + x + " " + y + " " + z + " " + occupancies[i] + "\n";
    // Occupancy is printed with 4 decimals and coordinates with 6; in P 1 each site has one
    // position.
    expected += "site: " + label + " [Cu:" + printed(occupancies[i], 4) + "] " + printed(x, 6) + " " + printed(y, 6) + " " +
                printed(z, 6) + " positions 1\n";
  }
  const std::string path = qlwtest::ScratchDir() + "/probe-halfway.cif";
  std::ofstream(path) << cif;
  // read's whole output must match, including the order in which the sites are listed.
  const ProbeRun read = Probe("read " + path);
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.out, expected);
}

TEST(Probe, AReflexionListTooLargeToBuildIsAFailureWithItsMessage) {
  // A spacing limit of 0.01 Å in rutile's cell means half a billion index triples.
  const ProbeRun run = Probe("refl " + Example() + " --lambda 0.02 --dmin 0 --max 0", true);
  // The failure must be exit status 1 exactly, not just any non-zero status.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("Too many reflexions"), std::string::npos) << run.out;
  // No CSV header may appear, so the failure must come before any row is printed.
  EXPECT_EQ(run.out.find("h,k,l"), std::string::npos) << run.out;
}

TEST(Probe, CreatesThePreferenceStoreAndShowsStoredValues) {
  // prefs-create must succeed and print exactly the expected line.
  ProbeRun run = Probe("prefs-create");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "151\n");
  // For each name prefs-get prints the stored bytes as hex on one line and the value as the
  // program reads it on the next.
  const struct {
    std::string name, expected;
  } cases[] = {
      {"PrefsVersion", "09000000\n9\n"},
      {"BasePrefsVersion", "17000000\n23\n"},
      {"MaxNumRefs", "10270000\n10000\n"},
      {"GridColor", "ffba9719\n0x1997BAFF\n"},
      {"RulerOffset", "0000000000000000\n0 0\n"},
      {"FontName", "4d00530020005300680065006c006c00200044006c006700200032000000\nMS Shell Dlg 2\n"},
  };
  for (const auto& c : cases) {
    // run is reused for each prefs-get, so every expectation checks the last command only.
    run = Probe("prefs-get " + c.name);
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(run.out, c.expected) << c.name;
  }
  // An unknown name fails with nothing on standard output.
  run = Probe("prefs-get NoSuchValue");
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.out, "");
}

// prefs-set stores the bytes it is given as they stand, a string value's too: "AB" in UTF-16 was
// stored as twice as many bytes, some of them from beyond the given ones.
TEST(Probe, PrefsSetStoresTheGivenBytesAsTheyStand) {
  // Every prefs-set and prefs-get in this test runs with the same environment: QLW_RUNTIME_DIR
  // removed and QLW_REGISTRY_DIR set to a folder emptied here.
  const std::filesystem::path folder = std::filesystem::path(qlwtest::ScratchDir()) / "probe-prefs-set";
  // remove_all then create_directories gives an empty folder, so values from an earlier run of
  // this test cannot leak in.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string env = "env -u QLW_RUNTIME_DIR QLW_REGISTRY_DIR='" + folder.string() + "' ";
  // Values the program cannot read as a string come back as unreadable (1), empty byte strings as
  // empty.
  const struct {
    const char* name;
    const char* hex;
    const char* value;  // as prefs-get reads it
  } cases[] = {
      {"FontName", "410042000000", "AB"},
      {"FontName", "3dd800de0000", "\xF0\x9F\x98\x80"},
      {"FontName", "410042", "unreadable (1)"},            // an odd byte count
      {"FontName", "4100000042000000", "unreadable (1)"},  // a NUL inside
      {"FontName", "", "empty"},
      {"CustomColors", "", "empty"},
      {"CustomColors", "ff0000ff00ff00ff", "2 entries"},
      {"ParticleSize", "000000000088d340", "20000"},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.name) + " '" + c.hex + "'";
    // The hex is quoted so that an empty value still reaches the probe as an empty argument
    // instead of being dropped by the shell; ASSERT stops the test, since a get after a failed set
    // would prove nothing.
    ProbeRun run = qlwtest::RunShell(env + qlwtest::ProbeCommand("prefs-set " + std::string(c.name) + " '" + c.hex + "'"));
    ASSERT_EQ(run.status, 0) << what;
    run = qlwtest::RunShell(env + qlwtest::ProbeCommand("prefs-get " + std::string(c.name)));
    EXPECT_EQ(run.status, 0) << what;
    // The hex read back must equal the hex set, so the stored bytes are kept as given even when
    // they cannot be read as a value.
    EXPECT_EQ(run.out, std::string(c.hex) + "\n" + c.value + "\n") << what;
  }
}

TEST(Probe, ReportsAPreferencesMutexThatCannotBeCreated) {
  // The runtime folder of named kernel objects cannot be made under a device file.
  const std::string command =
      "QLW_RUNTIME_DIR=/dev/null/run " + std::string(QLW_BIN_DIR) + "/qlwprobe prefs-create 2>&1 >/dev/null";
  // popen runs the command through /bin/sh and gives its output as a readable stream.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string err;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) err.append(buffer.data(), n);
  pclose(pipe);
  // The message must begin with the program name and a bracketed code; the rest of the code is not
  // checked.
  EXPECT_NE(err.find("Quillonographic : [544f:"), std::string::npos) << err;
}

namespace {
// Runs the probe with extra environment assignments ("A=b C=d").
ProbeRun ProbeWithEnv(const std::string& env, const std::string& args) {
  // Assignments written before a command in the shell apply to that command only, so each call
  // gets its own environment.
  return qlwtest::RunShell(env + " " + qlwtest::ProbeCommand(args) + " 2>/dev/null");
}

std::string ScratchFolder(const std::string& name) {
  // Falls back to /tmp when QLW_TEST_SCRATCH is unset.
  const char* scratch = std::getenv("QLW_TEST_SCRATCH");
  return std::string(scratch ? scratch : "/tmp") + "/" + name;
}
}  // namespace

TEST(Probe, ShowsTheParsedCommandLine) {
  // Mixes / and - options, a quoted /DefTypes value and one relative and one absolute file name.
  const ProbeRun run = Probe("cmdline /Register \"/DefTypes='cif+lxtx'\" -HKCU a.cif /tmp/b.cif /LXW=0x10");
  EXPECT_EQ(run.status, 0);
  // A relative name is named from the folder the probe runs in (the test's own).
  char folder[4096];
  // getcwd is the POSIX call; the probe inherits this folder, so a.cif is expected under it.
  ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
  // Both files are listed in order, with the relative one made absolute; file-name holds the
  // absolute /tmp/b.cif, and the types given as cif+lxtx come back as lxtx+cif.
  EXPECT_EQ(run.out,
            "shell-command 5\nfile-name /tmp/b.cif\nfiles 2\nfile " + std::string(folder) +
                "/a.cif\nfile /tmp/b.cif\nprinter \ndriver \nport \n"
            "splash true\nembedded false\nautomated false\nchoose-types false\nno-types false\ntypes 3,22\n"
            "types-text lxtx+cif\nper-user true\nsave-prefs false\ncaller -1 \nsid \n"
            "session 00000000-0000-0000-0000-000000000000\nwindow 16\nblock-size 5752\n");
}

TEST(Probe, RegistersAndUnregistersTheFileTypes) {
  // Both XDG folders point into scratch, so registering and unregistering touch only this test's
  // data.
  const std::string env = "XDG_DATA_HOME=" + ScratchFolder("probe-data") + " XDG_CONFIG_HOME=" +
                          ScratchFolder("probe-config");
  ProbeRun run = ProbeWithEnv(env, "shell-register cif crystal");
  EXPECT_EQ(run.status, 0);
  // Registering cif and crystal prints one line per registered type with its extensions.
  EXPECT_EQ(run.out, "Qlw.Crystal .lxdf .crystal\nQlw.Crystal-5/6 .lxd5\nQlw.CIF .cif\n");
  EXPECT_EQ(ProbeWithEnv(env, "shell-associated cif").out, "yes\n");
  // shell-associated also takes a number in place of a type name.
  EXPECT_EQ(ProbeWithEnv(env, "shell-associated 4").out, "yes\n");
  EXPECT_EQ(ProbeWithEnv(env, "shell-associated lxtx").out, "no\n");
  // After shell-unregister, cif is no longer associated.
  EXPECT_EQ(ProbeWithEnv(env, "shell-unregister").status, 0);
  EXPECT_EQ(ProbeWithEnv(env, "shell-associated cif").out, "no\n");
  // An unknown type name is refused with a non-zero status.
  EXPECT_NE(ProbeWithEnv(env, "shell-associated nosuchtype").status, 0);
}

TEST(Probe, CrashLeavesItsReport) {
  const std::string home = ScratchFolder("probe-crash-home");
  // HOME and XDG_CONFIG_HOME both point into scratch, so the report is written there.
  const ProbeRun run = ProbeWithEnv("HOME=" + home + " XDG_CONFIG_HOME=" + home + "/.config", "crash");
  // A shell reports a process killed by signal N as status 128 + N; 11 is SIGSEGV on Linux.
  EXPECT_EQ(run.status, 128 + 11);
  const std::string path = home + "/Documents/Lumaxisworks Software/Quillonographic/Quillonographic_Crash_Info.dmp";
  // The probe prints the report's path on standard output before it dies.
  EXPECT_EQ(run.out, path + "\n");
  FILE* report = std::fopen(path.c_str(), "r");
  ASSERT_NE(report, nullptr);
  // Zero-filled, so if fgets reads nothing the STREQ below compares an empty string.
  char first[64] = {};
  EXPECT_NE(std::fgets(first, sizeof first, report), nullptr);
  std::fclose(report);
  EXPECT_STREQ(first, "Quillonographic crash report\n");
}

TEST(Probe, SavesAndReadsSessionsAndReadsBinaryCrystals) {
  // The crystal is kept as hex text; ParseHex turns it into bytes, which are written in binary
  // mode.
  std::ifstream in(qlwtest::DataPath("crystal-v9.hex"));
  const std::string crystal = qlwtest::ScratchDir() + "/probe-crystal.lxdf";
  // istreambuf_iterator reads the whole file, whitespace included, into one string.
  std::ofstream(crystal, std::ios::binary) << qlwtest::ParseHex(std::string(std::istreambuf_iterator<char>(in), {}));
  const std::string session = qlwtest::ScratchDir() + "/probe.quillono";
  // Saves a session holding the CIF and the binary crystal with neutron radiation at 1.2; a
  // successful save prints nothing.
  const ProbeRun save = Probe("session-save " + session + " " + Example() + " " + crystal + " --radiation neutron --lambda 1.2");
  ASSERT_EQ(save.status, 0);
  EXPECT_EQ(save.out, "");
  const ProbeRun read = Probe("session-read " + session);
  EXPECT_EQ(read.status, 0);
  // Structures are listed in the order given, each with its cell and space group; the binary
  // crystal is named after its file.
  EXPECT_EQ(read.out,
            "radiation: neutron\n"
            "wavelengths: 1.200000 1.544340 ratio 2.000000 electron 0.037014\n"
            "x axis: 2theta\n"
            "0 crystal rutile | 4.593700 4.593700 2.958700 90.0000 90.0000 90.0000 | P 42/m n m\n"
            "0 crystal probe-crystal | 5.000000 6.000000 7.000000 80.0000 85.0000 95.0000 | P -1\n");
  // read and refl take sessions and binary crystal files as they take CIFs.
  EXPECT_NE(Probe("read " + session).out.find("pattern: probe-crystal\ncell: 5.000000 6.000000 7.000000"), std::string::npos);
  // "pattern: " is 9 characters and "probe-crystal" 13, so the first 22 characters are exactly
  // that line without its newline.
  EXPECT_EQ(Probe("read " + crystal).out.substr(0, 22), "pattern: probe-crystal");
  // --block 2 picks a block other than the first in the session.
  const ProbeRun refl = Probe("refl " + session + " --block 2 --max 2");
  EXPECT_EQ(refl.status, 0);
  EXPECT_NE(refl.out.find("\n0,1,0,5.876641,2,"), std::string::npos);
  // session-read refuses a binary crystal file even though read and refl accept it.
  EXPECT_NE(Probe("session-read " + crystal).status, 0);

  // A data file becomes an observed pattern.
  const std::string data = qlwtest::ScratchDir() + "/scan.dat";
  // Four rows of two numbers each, read as an observed pattern.
  std::ofstream(data) << "10 5\n10.5 7\n11 6\n11.5 4\n";
  // Saving to the same session path again replaces its content: afterwards only the observed scan
  // is listed.
  ASSERT_EQ(Probe("session-save " + session + " " + data).status, 0);
  const ProbeRun observed = Probe("session-read " + session);
  // Compares from the x axis line on, so the radiation and wavelength lines are not checked here.
  EXPECT_EQ(observed.out.substr(observed.out.find("x axis")), "x axis: 2theta\n0 observed scan\n");
}

TEST(Probe, ConvertsThroughTheProgramsOwnWriters) {
  // The reflexion list of the example itself is the reference each converted file must reproduce.
  const ProbeRun original = Probe("refl " + Example() + " --max 5");
  ASSERT_EQ(original.status, 0);
  // .LXTX in capitals must be written too, so the extension is matched without regard to case.
  for (const char* extension : {".cif", ".lxtx", ".LXTX"}) {
    const std::string out = qlwtest::ScratchDir() + "/converted" + extension;
    // A successful convert prints nothing on standard output.
    const ProbeRun run = Probe("convert " + Example() + " " + out);
    EXPECT_EQ(run.status, 0) << extension;
    EXPECT_EQ(run.out, "") << extension;
    // The written file gives the same sites and reflexions as the original.
    EXPECT_EQ(Probe("refl " + out + " --max 5").out, original.out) << extension;
    const std::string sites = Probe("read " + out).out;
    // Everything after the first line is compared; the first line names the pattern after the
    // file, which differs.
    EXPECT_EQ(sites.substr(sites.find('\n')), Probe("read " + Example()).out.substr(Probe("read " + Example()).out.find('\n')))
        << extension;
  }
  // The lowercase .lxtx output must carry the space group in its SPGR record.
  EXPECT_NE(Slurp(qlwtest::ScratchDir() + "/converted.lxtx").find("\nSPGR  P 42/m n m\n"), std::string::npos);
}

TEST(Probe, ConvertRefusesWithTheProgramsMessage) {
  const std::string scratch = qlwtest::ScratchDir();
  // Refused: an unknown extension, a second block, a missing input, a missing output folder and a
  // missing output name.
  for (const std::string& args : {"convert " + Example() + " " + scratch + "/x.xyz",
                                 "convert " + Example() + " " + scratch + "/x.cif --block 2",
                                 "convert /nonexistent/in.cif " + scratch + "/x.cif",
                                 "convert " + Example() + " /nonexistent/folder/x.cif", "convert " + Example()}) {
    const ProbeRun run = Probe(args);
    EXPECT_NE(run.status, 0) << args;
    EXPECT_EQ(run.out, "") << args;
  }
  // The message is the program's own, on standard error.
  const std::string command = std::string(QLW_BIN_DIR) + "/qlwprobe convert " + Example() + " /nonexistent/folder/x.cif 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string err;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) err.append(buffer.data(), n);
  // pclose returns the wait status; WEXITSTATUS from POSIX sys/wait.h extracts the exit code,
  // which must be 1.
  EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 1);
  // The message text must appear somewhere in the captured output.
  EXPECT_NE(err.find("Unable to open file."), std::string::npos) << err;
}
