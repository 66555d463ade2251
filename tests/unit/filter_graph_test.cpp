/*
 * Compares the text that build_filter_graph writes with reference texts, character for character
 * at 44100 and 48000 Hz. A graph splits the input into three bands, works on the upper two, mixes
 * all three and limits the result. The references hold that part only; with_timing and guard_at
 * add the delays, the padding, the trim and the final peak stage to get the text expected. Other
 * rates are checked by the graph's two ends and its latency count, and one test runs each preset's
 * graph through ffmpeg.
 */
#include "engine/sound/filter_graph.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_fixtures.h"
#include "process_runner.h"

namespace tonquel {
namespace {

// A preset's expected graph without the timing parts. length is the character count of graph,
// noted separately, so a reference text changed by accident fails on its count and is not mistaken
// for a change in the builder. The single quotes around the adrc transfer expressions belong to
// the text: they keep ffmpeg from reading the commas inside as ends of filters.
struct ReferenceGraph {
  std::string key;
  std::string graph;
  std::size_t length;
};

// Each preset's exact graph, split into its four sections for reading.
const std::vector<ReferenceGraph> kReferenceGraphs = {
    {"gentle",
         "[0:a]highpass=f=26,acrossover=split=8400 12500:order=8th[low][harsh][hiss]"
         ";"
         "[harsh]deesser=i=0.08:m=0.24:f=0.62:s=o,adynamicequalizer=threshold=1.15:dfrequency=8600:dqfactor=0.85:tfrequency=10200:tqfactor=0.7:attack=4:release=115:ratio=1.75:range=1.2:mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive,equalizer=f=9800:t=q:w=1.0:g=-1,highshelf=f=9300:t=q:w=0.65:g=-0.6,volume=0.96[harshfixed]"
         ";"
         "[hiss]afwtdn=sigma=0.05:percent=60:adaptive=1:softness=2.5,afftdn=nr=3.2:nf=-38:tn=1:tr=1,anlmdn=s=0.01:p=0.0018:r=0.006:m=7,equalizer=f=13800:t=q:w=0.9:g=-2.6,highshelf=f=14500:t=q:w=0.55:g=-1,adrc=transfer='if(gt(f,13000),if(lt(p,-82),p-900,p),p)':attack=1:release=26,adrc=transfer='if(gt(f,14200),if(gt(p,-34),-34+(p-(-34))/6,p),p)':attack=2:release=34,lowpass=f=16600:p=2,volume=0.72[hissfixed]"
         ";"
         "[low][harshfixed][hissfixed]amix=inputs=3:normalize=0:weights=1 1 1,adynamicequalizer=threshold=1.2:dfrequency=9200:dqfactor=0.8:tfrequency=10800:tqfactor=0.72:attack=6:release=140:ratio=1.55:range=1:mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive,adynamicequalizer=threshold=1.12:dfrequency=11250:dqfactor=1.5:tfrequency=12450:tqfactor=1.25:attack=2:release=72:ratio=2.05:range=1.1:mode=cutabove:dftype=peak:tftype=bell:auto=adaptive,highshelf=f=9800:t=q:w=0.7:g=-0.6,equalizer=f=12150:t=q:w=42:g=-1.4,equalizer=f=13650:t=q:w=40:g=-1.4,equalizer=f=14950:t=q:w=28:g=-2.5,equalizer=f=16450:t=q:w=28:g=-2.5,equalizer=f=17950:t=q:w=28:g=-2.5,alimiter=limit=0.96:level=disabled[outa]",
     1485},
    {"balanced",
         "[0:a]highpass=f=26,acrossover=split=8000 12100:order=8th[low][harsh][hiss]"
         ";"
         "[harsh]deesser=i=0.16:m=0.34:f=0.62:s=o,adynamicequalizer=threshold=0.95:dfrequency=8600:dqfactor=0.85:tfrequency=10200:tqfactor=0.7:attack=4:release=115:ratio=1.75:range=2.2:mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive,equalizer=f=9800:t=q:w=1.0:g=-1.8,highshelf=f=9300:t=q:w=0.65:g=-0.9,volume=0.94[harshfixed]"
         ";"
         "[hiss]afwtdn=sigma=0.08:percent=72:adaptive=1:softness=2.5,afftdn=nr=4.8:nf=-38:tn=1:tr=1,anlmdn=s=0.03:p=0.0018:r=0.006:m=9,equalizer=f=13800:t=q:w=0.9:g=-4,highshelf=f=14500:t=q:w=0.55:g=-1.5,adrc=transfer='if(gt(f,13000),if(lt(p,-79),p-900,p),p)':attack=1:release=26,adrc=transfer='if(gt(f,14200),if(gt(p,-37),-37+(p-(-37))/7.5,p),p)':attack=2:release=34,lowpass=f=16350:p=2,volume=0.62[hissfixed]"
         ";"
         "[low][harshfixed][hissfixed]amix=inputs=3:normalize=0:weights=1 1 1,adynamicequalizer=threshold=0.95:dfrequency=9200:dqfactor=0.8:tfrequency=10800:tqfactor=0.72:attack=6:release=140:ratio=1.55:range=1.6:mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive,adynamicequalizer=threshold=0.87:dfrequency=11250:dqfactor=1.5:tfrequency=12450:tqfactor=1.25:attack=2:release=72:ratio=2.05:range=1.25:mode=cutabove:dftype=peak:tftype=bell:auto=adaptive,highshelf=f=9400:t=q:w=0.7:g=-0.9,equalizer=f=12150:t=q:w=42:g=-3.03,equalizer=f=13650:t=q:w=40:g=-3.03,equalizer=f=14950:t=q:w=28:g=-5.5,equalizer=f=16450:t=q:w=28:g=-5.5,equalizer=f=17950:t=q:w=28:g=-5.5,alimiter=limit=0.96:level=disabled[outa]",
     1495},
    {"strong",
         "[0:a]highpass=f=26,acrossover=split=7800 11800:order=8th[low][harsh][hiss]"
         ";"
         "[harsh]deesser=i=0.22:m=0.46:f=0.64:s=o,adynamicequalizer=threshold=0.82:dfrequency=8600:dqfactor=0.85:tfrequency=10200:tqfactor=0.7:attack=4:release=115:ratio=1.75:range=3:mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive,equalizer=f=9800:t=q:w=1.0:g=-2.7,highshelf=f=9300:t=q:w=0.65:g=-1.3,volume=0.9[harshfixed]"
         ";"
         "[hiss]afwtdn=sigma=0.11:percent=78:adaptive=1:softness=2.5,afftdn=nr=6:nf=-38:tn=1:tr=1,anlmdn=s=0.04:p=0.0018:r=0.006:m=11,equalizer=f=13800:t=q:w=0.9:g=-5.4,highshelf=f=14500:t=q:w=0.55:g=-2.1,adrc=transfer='if(gt(f,13000),if(lt(p,-76),p-900,p),p)':attack=1:release=26,adrc=transfer='if(gt(f,14200),if(gt(p,-39),-39+(p-(-39))/9,p),p)':attack=2:release=34,lowpass=f=15800:p=2,volume=0.52[hissfixed]"
         ";"
         "[low][harshfixed][hissfixed]amix=inputs=3:normalize=0:weights=1 1 1,adynamicequalizer=threshold=0.82:dfrequency=9200:dqfactor=0.8:tfrequency=10800:tqfactor=0.72:attack=6:release=140:ratio=1.55:range=2.3:mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive,adynamicequalizer=threshold=0.74:dfrequency=11250:dqfactor=1.5:tfrequency=12450:tqfactor=1.25:attack=2:release=72:ratio=2.05:range=1.79:mode=cutabove:dftype=peak:tftype=bell:auto=adaptive,highshelf=f=9000:t=q:w=0.7:g=-1.4,equalizer=f=12150:t=q:w=42:g=-4.95,equalizer=f=13650:t=q:w=40:g=-4.95,equalizer=f=14950:t=q:w=28:g=-9,equalizer=f=16450:t=q:w=28:g=-9,equalizer=f=17950:t=q:w=28:g=-9,alimiter=limit=0.96:level=disabled[outa]",
     1485},
    {"deep",
         "[0:a]highpass=f=26,acrossover=split=7200 10800:order=8th[low][harsh][hiss]"
         ";"
         "[harsh]deesser=i=0.36:m=0.68:f=0.66:s=o,adynamicequalizer=threshold=0.62:dfrequency=8600:dqfactor=0.85:tfrequency=10200:tqfactor=0.7:attack=4:release=115:ratio=1.75:range=5.2:mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive,equalizer=f=9800:t=q:w=1.0:g=-4,highshelf=f=9300:t=q:w=0.65:g=-2,volume=0.84[harshfixed]"
         ";"
         "[hiss]afwtdn=sigma=0.2:percent=90:adaptive=1:softness=2.5,afftdn=nr=8.8:nf=-38:tn=1:tr=1,anlmdn=s=0.07:p=0.0018:r=0.006:m=13,equalizer=f=13800:t=q:w=0.9:g=-8.4,highshelf=f=14500:t=q:w=0.55:g=-4,adrc=transfer='if(gt(f,13000),if(lt(p,-68),p-900,p),p)':attack=1:release=26,adrc=transfer='if(gt(f,14200),if(gt(p,-44),-44+(p-(-44))/14,p),p)':attack=2:release=34,lowpass=f=14600:p=2,volume=0.3[hissfixed]"
         ";"
         "[low][harshfixed][hissfixed]amix=inputs=3:normalize=0:weights=1 1 1,adynamicequalizer=threshold=0.58:dfrequency=9200:dqfactor=0.8:tfrequency=10800:tqfactor=0.72:attack=6:release=140:ratio=1.55:range=4.2:mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive,adynamicequalizer=threshold=0.5:dfrequency=11250:dqfactor=1.5:tfrequency=12450:tqfactor=1.25:attack=2:release=72:ratio=2.05:range=3.28:mode=cutabove:dftype=peak:tftype=bell:auto=adaptive,highshelf=f=8600:t=q:w=0.7:g=-2.1,equalizer=f=12150:t=q:w=42:g=-7.7,equalizer=f=13650:t=q:w=40:g=-7.7,equalizer=f=14950:t=q:w=28:g=-14,equalizer=f=16450:t=q:w=28:g=-14,equalizer=f=17950:t=q:w=28:g=-14,alimiter=limit=0.96:level=disabled[outa]",
     1483},
    {"rescue",
         "[0:a]highpass=f=26,acrossover=split=7000 10400:order=8th[low][harsh][hiss]"
         ";"
         "[harsh]deesser=i=0.48:m=0.88:f=0.68:s=o,adynamicequalizer=threshold=0.5:dfrequency=8600:dqfactor=0.85:tfrequency=10200:tqfactor=0.7:attack=4:release=115:ratio=1.75:range=7:mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive,equalizer=f=9800:t=q:w=1.0:g=-5.6,highshelf=f=9300:t=q:w=0.65:g=-2.8,volume=0.78[harshfixed]"
         ";"
         "[hiss]afwtdn=sigma=0.24:percent=92:adaptive=1:softness=2.5,afftdn=nr=10:nf=-38:tn=1:tr=1,anlmdn=s=0.09:p=0.0018:r=0.006:m=15,equalizer=f=13800:t=q:w=0.9:g=-10.4,highshelf=f=14500:t=q:w=0.55:g=-4.8,adrc=transfer='if(gt(f,13000),if(lt(p,-65),p-900,p),p)':attack=1:release=26,adrc=transfer='if(gt(f,14200),if(gt(p,-45),-45+(p-(-45))/16,p),p)':attack=2:release=34,lowpass=f=14200:p=2,volume=0.22[hissfixed]"
         ";"
         "[low][harshfixed][hissfixed]amix=inputs=3:normalize=0:weights=1 1 1,adynamicequalizer=threshold=0.48:dfrequency=9200:dqfactor=0.8:tfrequency=10800:tqfactor=0.72:attack=6:release=140:ratio=1.55:range=5.2:mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive,adynamicequalizer=threshold=0.4:dfrequency=11250:dqfactor=1.5:tfrequency=12450:tqfactor=1.25:attack=2:release=72:ratio=2.05:range=4.06:mode=cutabove:dftype=peak:tftype=bell:auto=adaptive,highshelf=f=8200:t=q:w=0.7:g=-3,equalizer=f=12150:t=q:w=42:g=-9.9,equalizer=f=13650:t=q:w=40:g=-9.9,equalizer=f=14950:t=q:w=28:g=-18,equalizer=f=16450:t=q:w=28:g=-18,equalizer=f=17950:t=q:w=28:g=-18,alimiter=limit=0.96:level=disabled[outa]",
     1486},
    {"total",
         "[0:a]highpass=f=26,acrossover=split=6600 9800:order=8th[low][harsh][hiss]"
         ";"
         "[harsh]deesser=i=0.6:m=0.95:f=0.7:s=o,adynamicequalizer=threshold=0.42:dfrequency=8600:dqfactor=0.85:tfrequency=10200:tqfactor=0.7:attack=4:release=115:ratio=1.75:range=8.4:mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive,equalizer=f=9800:t=q:w=1.0:g=-6.8,highshelf=f=9300:t=q:w=0.65:g=-3.6,volume=0.7[harshfixed]"
         ";"
         "[hiss]afwtdn=sigma=0.28:percent=94:adaptive=1:softness=2.5,afftdn=nr=11.5:nf=-38:tn=1:tr=1,anlmdn=s=0.12:p=0.0018:r=0.006:m=18,equalizer=f=13800:t=q:w=0.9:g=-12,highshelf=f=14500:t=q:w=0.55:g=-5.6,adrc=transfer='if(gt(f,13000),if(lt(p,-62),p-900,p),p)':attack=1:release=26,adrc=transfer='if(gt(f,14200),if(gt(p,-46),-46+(p-(-46))/18,p),p)':attack=2:release=34,lowpass=f=13800:p=2,volume=0.14[hissfixed]"
         ";"
         "[low][harshfixed][hissfixed]amix=inputs=3:normalize=0:weights=1 1 1,adynamicequalizer=threshold=0.38:dfrequency=9200:dqfactor=0.8:tfrequency=10800:tqfactor=0.72:attack=6:release=140:ratio=1.55:range=6.4:mode=cutabove:dftype=peak:tftype=highshelf:auto=adaptive,adynamicequalizer=threshold=0.3:dfrequency=11250:dqfactor=1.5:tfrequency=12450:tqfactor=1.25:attack=2:release=72:ratio=2.05:range=4.99:mode=cutabove:dftype=peak:tftype=bell:auto=adaptive,highshelf=f=7900:t=q:w=0.7:g=-4,equalizer=f=12150:t=q:w=42:g=-13.2,equalizer=f=13650:t=q:w=40:g=-13.2,equalizer=f=14950:t=q:w=28:g=-24,equalizer=f=16450:t=q:w=28:g=-24,equalizer=f=17950:t=q:w=28:g=-24,alimiter=limit=0.96:level=disabled[outa]",
     1487},
};

// The last stage: the true peak held at the output's rate, four times oversampled.
std::string guard_at(int rate, const std::string& limit) {
  // Used on the way up and on the way down, so both conversions filter with the same length and
  // cutoff.
  const std::string resampling = ":filter_size=64:cutoff=0.99:internal_sample_fmt=fltp";
  // For 44100 Hz this goes up to 176400 Hz, limits there and comes back. Peaks that fall between
  // two output samples show up as samples at the higher rate, where the limiter can catch them.
  // latency=1 makes the limiter compensate for the delay of its own look-ahead, so this stage
  // needs no trim after it.
  return "aresample=" + std::to_string(4 * rate) + resampling + ",alimiter=limit=" + limit +
         ":attack=2:release=20:level=disabled:latency=1,aresample=" + std::to_string(rate) + resampling;
}

// The reference texts hold each preset's filters and parameters; at a rate the graph runs at
// unchanged, the graph adds only the filters that line the bands and the output up in time, and
// the stage that holds the true peak.
std::string with_timing(std::string graph, int latency, const std::string& guard) {
  // Changes the first match only. ASSERT_NE may stand only in a function that returns nothing,
  // which this lambda is and with_timing is not; when it fails, it leaves just the lambda, and the
  // other replacements still run.
  const auto replace = [&graph](const std::string& from, const std::string& to) {
    const auto at = graph.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    graph.replace(at, from.size(), to);
  };
  // The S makes the figure a count of samples, not milliseconds, and all=1 delays every channel
  // alike.
  const std::string delay = "adelay=delays=" + std::to_string(latency) + "S:all=1";
  // The first "[hiss];" ends the band split. The delay goes into a new chain here, since the low
  // band has no filters of its own to append it to.
  replace("[hiss];", "[hiss];[low]" + delay + "[lowaligned];");
  // The first match is the label at the end of the harsh chain, so the delay becomes that chain's
  // last filter. The later one, where the mix takes the band in, stays as it is.
  replace("[harshfixed]", "," + delay + "[harshfixed]");
  // The hiss band gets no delay, because its own denoising and adrc filters already hold it back
  // by this many samples. It needs silence at its end instead, to push out the last samples still
  // held in them.
  replace("[hiss]afwtdn", "[hiss]apad=pad_len=" + std::to_string(latency) + ",afwtdn");
  // Without this the mix would ask for the undelayed band, which runs ahead of the other two by
  // latency samples.
  replace("[low][harshfixed]", "[lowaligned][harshfixed]");
  // All three bands now arrive latency samples late, so that many are cut from the front of the
  // mix and the time stamps restart at 0. At 44100 Hz an input of N samples grows to N + 1830
  // through delay or padding, and the cut brings it back to N. This limiter gets latency=1 so that
  // its look-ahead adds no shift of its own.
  replace("level=disabled[outa]", "level=disabled:latency=1,atrim=start_sample=" + std::to_string(latency) +
                                      ",asetpts=PTS-STARTPTS," + guard + "[outa]");
  return graph;
}

TEST(FilterGraph, EveryPresetKeepsItsReferenceFiltersAndAddsOnlyTiming) {
  // Equal counts, together with the lookup of each key below, make a preset that is added without
  // a reference text, or renamed, fail here.
  ASSERT_EQ(presets().size(), kReferenceGraphs.size());
  for (const auto& reference : kReferenceGraphs) {
    const PresetParams* preset = find_preset(reference.key);
    ASSERT_NE(preset, nullptr) << reference.key;
    ASSERT_EQ(reference.graph.size(), reference.length) << reference.key;
    // 1102 (afftdn) + 344 (anlmdn) + 2 x 192 (adrc) samples at 44.1 kHz, 1200 + 374 + 384 at 48 kHz;
    // a ceiling of -2.5 dBTP is a limit of 0.75, one of -1.7 dBTP 0.82.
    EXPECT_EQ(build_filter_graph(*preset, 44100, -2.5), with_timing(reference.graph, 1830, guard_at(44100, "0.75")))
        << reference.key;
    // The same reference serves at both rates, since its text names no sample rate; only the
    // latency and the guard differ.
    EXPECT_EQ(build_filter_graph(*preset, 48000, -1.7), with_timing(reference.graph, 1958, guard_at(48000, "0.82")))
        << reference.key;
  }
}

TEST(FilterGraph, LowRatesRunResampledAndComeBackAtTheirRate) {
  const PresetParams& preset = *find_preset("balanced");
  // starts shows whether the input is resampled before the first filter, and ends_before_guard
  // whether the result is brought back before the peak stage. That stage therefore works from
  // output_rate: for 8000 Hz it limits at 32000 Hz, not at four times the working rate of 48000.
  struct RateCase {
    int input_rate;
    std::string starts;
    std::string ends_before_guard;
    int output_rate;
    int latency;
  };
  // Latency counts samples at the rate the graph runs at, so an 8000 Hz input has the 1958 of
  // 48000 Hz. The anlmdn share is its p and its r times that rate, each rounded: at 32000 Hz,
  // 0.0018 gives 57.6, so 58, and 0.006 gives 192. The sums are 1434 at 32000 Hz and 3917 at 96000
  // Hz.
  const std::vector<RateCase> cases = {
      {8000, "[0:a]aresample=48000,highpass", ",aresample=8000", 8000, 1958},
      {11025, "[0:a]aresample=44100,highpass", ",aresample=11025", 11025, 1830},
      {22050, "[0:a]aresample=44100,highpass", ",aresample=22050", 22050, 1830},
      {24000, "[0:a]aresample=48000,highpass", ",aresample=24000", 24000, 1958},
      {32000, "[0:a]highpass", ",asetpts=PTS-STARTPTS", 32000, 2 * 400 + (58 + 192) + 2 * 192},
      {96000, "[0:a]highpass", ",asetpts=PTS-STARTPTS", 96000, 2 * 1200 + (173 + 576) + 2 * 384},
      // Without a known rate the graph still runs where its frequencies are valid, and the
      // output keeps that rate.
      {0, "[0:a]aresample=48000,highpass", ",asetpts=PTS-STARTPTS", 48000, 1958},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input_rate);
    const std::string graph = build_filter_graph(preset, c.input_rate, -2.5);
    const std::string ends = c.ends_before_guard + "," + guard_at(c.output_rate, "0.75") + "[outa]";
    EXPECT_TRUE(graph.starts_with(c.starts)) << graph.substr(0, 80);
    EXPECT_TRUE(graph.ends_with(ends)) << graph.substr(graph.size() - 250);
    // The comma after the number keeps 1958 from matching a longer one such as 19580. Padding and
    // trim must agree: a smaller trim would leave silence in front, a larger one would cut into
    // the sound.
    EXPECT_NE(graph.find("apad=pad_len=" + std::to_string(c.latency) + ","), std::string::npos);
    EXPECT_NE(graph.find("atrim=start_sample=" + std::to_string(c.latency) + ","), std::string::npos);
  }
}

// The texts above are only useful if ffmpeg takes them: each graph must run to its end.
TEST(FilterGraph, EveryGraphRunsInTheBundledFfmpeg) {
  TempFolder folder;
  const auto input = make_tone_mp3(folder.path(), 1.0);
  for (const auto& preset : presets()) {
    // The graph is one element of the argument list, and -map names the label [outa] it ends with.
    // The null output makes ffmpeg decode and filter everything without writing a file.
    ProcessCommand command{bundled_ffmpeg(),
                           {"-nostdin", "-hide_banner", "-i", input.string(), "-filter_complex",
                            build_filter_graph(preset, 44100, -2.5), "-map", "[outa]", "-f", "null", "-"}};
    const FinishedProcess run = run_to_end(command);
    EXPECT_EQ(run.status, 0) << preset.key << ": " << run.error;
  }
}

TEST(FilterGraph, IsTheSameOnEveryCall) {
  const PresetParams& preset = presets().front();
  // Whole texts are compared, so anything carried over from one call to the next, such as a
  // counter in the labels, would show.
  EXPECT_EQ(build_filter_graph(preset, 44100, -2.5), build_filter_graph(preset, 44100, -2.5));
}

}  // namespace
}  // namespace tonquel
