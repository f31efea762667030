// Host state by type, registered once during setup and read by the command bodies.
#pragma once

#include <any>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace quorvane {

// Host state by type: at most one value per type, the first one registered wins and lives for
// the life of the process. Thread contract: manage() only on the main thread during setup;
// get() from any thread afterwards (values guard their own insides).
class StateRegistry {
 public:
  // Returns false and drops `value` when a value of this type is already registered.
  template <typename T>
  bool manage(std::unique_ptr<T> value) {
    auto [it, inserted] = values_.try_emplace(std::type_index(typeid(T)));
    if (!inserted) return false;
    it->second = std::shared_ptr<T>(std::move(value));
    return true;
  }

  template <typename T>
  T* get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::any_cast<const std::shared_ptr<T>&>(it->second).get();
  }

 private:
  std::unordered_map<std::type_index, std::any> values_;
};

}  // namespace quorvane
