#pragma once
// The per-application state registry, keyed by type: commands look their managed state up by
// its type. The first registration of a type wins; later ones are dropped. Safe from any thread:
// one lock, held only for a look-up or an insertion.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace morvale::host {

class StateRegistry {
 public:
  // Stores the value unless one of its type is registered already; true when it was stored.
  template <class T>
  bool manage(T value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (inserted) it->second = std::make_shared<const T>(std::move(value));
    return inserted;
  }

  // The registered value of the type, or null.
  template <class T>
  std::shared_ptr<const T> get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<const T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<const void>> values_;
};

}  // namespace morvale::host
