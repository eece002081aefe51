// Void-and-cluster generation of the stand-in's blue-noise matrices.
//
// Each dot of a binary pattern spreads a Gaussian "energy" over the tile
// (wrapped at the edges, so the tile repeats without a seam). The tightest
// cluster is the dot with the most energy, the largest void the empty cell
// with the least. Starting from a few random dots moved from clusters to
// voids until they settle, the ranks are given by taking dots out of the
// tightest clusters (ranks below the start pattern) and by filling the
// largest voids (ranks from it up to the full tile).
//
// The energies are integers, so every build gives the same matrix; a small
// truncated kernel keeps one step local, and two tournament trees over the
// cells find the cluster and the void in logarithmic time.
#include "standin/blue_noise.h"

#include <cmath>
#include <cstddef>
#include <map>
#include <random>

namespace standin {
namespace {

constexpr int kRadius = 5;                // kernel reach in cells
constexpr double kSigma = 1.5;            // kernel width in cells
constexpr double kWeightScale = 65536.0;  // fixed-point scale of the weights
constexpr int kStartDensityDivisor = 10;  // start pattern: one cell in ten
constexpr std::mt19937::result_type kSeed = 418;

class EnergyField {
 public:
  explicit EnergyField(int side, const std::vector<uint32_t>& tie_keys)
      : side_(side),
        cells_(side * side),
        energy_(cells_, 0),
        on_(cells_, 0),
        tie_key_(tie_keys),
        cluster_tree_(2 * cells_, 0),
        void_tree_(2 * cells_, 0) {
    for (int dy = -kRadius; dy <= kRadius; ++dy)
      for (int dx = -kRadius; dx <= kRadius; ++dx)
        weights_.push_back(static_cast<int32_t>(
            std::lround(kWeightScale * std::exp(-(dx * dx + dy * dy) / (2 * kSigma * kSigma)))));
    for (int c = 0; c < cells_; ++c) cluster_tree_[cells_ + c] = void_tree_[cells_ + c] = c;
    for (int node = cells_ - 1; node >= 1; --node) Recompute(node);
  }

  bool On(int cell) const { return on_[cell] != 0; }

  // Places (on) or removes a dot and updates the energies around it.
  void Set(int cell, bool on) {
    if ((on_[cell] != 0) == on) return;
    on_[cell] = on ? 1 : 0;
    const int sign = on ? 1 : -1;
    const int x = cell % side_;
    const int y = cell / side_;
    size_t w = 0;
    for (int dy = -kRadius; dy <= kRadius; ++dy) {
      const int row = Wrap(y + dy);
      for (int dx = -kRadius; dx <= kRadius; ++dx)
        energy_[row * side_ + Wrap(x + dx)] += sign * weights_[w++];
    }
    if (2 * kRadius + 1 >= side_) {
      for (int row = 0; row < side_; ++row) UpdateRow(row, x);
    } else {
      for (int dy = -kRadius; dy <= kRadius; ++dy) UpdateRow(Wrap(y + dy), x);
    }
  }

  // The dot with the highest energy; -1 when there is none.
  int TightestCluster() const {
    const int c = cluster_tree_[1];
    return on_[c] ? c : -1;
  }

  // The empty cell with the lowest energy; -1 when there is none.
  int LargestVoid() const {
    const int c = void_tree_[1];
    return on_[c] ? -1 : c;
  }

 private:
  int Wrap(int v) const { return ((v % side_) + side_) % side_; }

  // Equal energies are decided by a fixed random order of the cells, so that
  // ties leave no trace of the scan order in the pattern.
  bool TighterCluster(int a, int b) const {
    if (on_[a] != on_[b]) return on_[a];
    if (energy_[a] != energy_[b]) return energy_[a] > energy_[b];
    return tie_key_[a] < tie_key_[b];
  }
  bool LargerVoid(int a, int b) const {
    if (on_[a] != on_[b]) return !on_[a];
    if (energy_[a] != energy_[b]) return energy_[a] < energy_[b];
    return tie_key_[a] < tie_key_[b];
  }

  void Recompute(int node) {
    const int l = cluster_tree_[2 * node], r = cluster_tree_[2 * node + 1];
    cluster_tree_[node] = TighterCluster(r, l) ? r : l;
    const int lv = void_tree_[2 * node], rv = void_tree_[2 * node + 1];
    void_tree_[node] = LargerVoid(rv, lv) ? rv : lv;
  }

  // Rebuilds the trees above the cells of one row that the kernel around
  // column x reached (the whole row when the kernel spans it).
  void UpdateRow(int row, int x) {
    const int base = cells_ + row * side_;
    if (2 * kRadius + 1 >= side_) {
      UpdateRange(base, base + side_ - 1);
      return;
    }
    const int from = Wrap(x - kRadius);
    const int to = Wrap(x + kRadius);
    if (from <= to) {
      UpdateRange(base + from, base + to);
    } else {
      UpdateRange(base, base + to);
      UpdateRange(base + from, base + side_ - 1);
    }
  }

  // Recomputes the ancestors of leaf nodes lo..hi, level by level.
  void UpdateRange(int lo, int hi) {
    for (lo /= 2, hi /= 2; lo >= 1; lo /= 2, hi /= 2)
      for (int node = lo; node <= hi; ++node) Recompute(node);
  }

  int side_;
  int cells_;
  std::vector<int32_t> weights_;
  std::vector<int32_t> energy_;
  std::vector<uint8_t> on_;
  std::vector<uint32_t> tie_key_;
  std::vector<int> cluster_tree_;  // node -> winning cell; leaves at cells_ + cell
  std::vector<int> void_tree_;
};

std::vector<int32_t> generate(int side) {
  const int cells = side * side;
  std::mt19937 rng(kSeed);
  std::vector<uint32_t> keys(cells);
  for (int c = 0; c < cells; ++c) keys[c] = static_cast<uint32_t>(c);
  for (int c = cells - 1; c > 0; --c) std::swap(keys[c], keys[rng() % (c + 1)]);

  // Start pattern: random dots, then moved from the tightest cluster to the
  // largest void until the move would put the dot back where it was.
  EnergyField field(side, keys);
  const int start_dots = cells / kStartDensityDivisor > 0 ? cells / kStartDensityDivisor : 1;
  for (int placed = 0; placed < start_dots;) {
    const int c = static_cast<int>(rng() % cells);
    if (field.On(c)) continue;
    field.Set(c, true);
    ++placed;
  }
  for (int moves = 0; moves < cells; ++moves) {
    const int cluster = field.TightestCluster();
    field.Set(cluster, false);
    const int hole = field.LargestVoid();
    field.Set(hole, true);
    if (hole == cluster) break;
  }

  std::vector<int32_t> ranks(cells, 0);
  EnergyField thinning = field;
  for (int rank = start_dots - 1; rank >= 0; --rank) {
    const int cluster = thinning.TightestCluster();
    ranks[cluster] = rank;
    thinning.Set(cluster, false);
  }
  for (int rank = start_dots; rank < cells; ++rank) {
    const int hole = field.LargestVoid();
    ranks[hole] = rank;
    field.Set(hole, true);
  }
  return ranks;
}

}  // namespace

const std::vector<int32_t>& blue_noise_ranks(int side) {
  static std::map<int, std::vector<int32_t>> cache;
  auto it = cache.find(side);
  if (it == cache.end()) it = cache.emplace(side, generate(side)).first;
  return it->second;
}

}  // namespace standin
