#pragma once
// A value or an error text. Module borders in the shell report failures as values; the text is
// what the UI receives when a command rejects.
#include <string>
#include <utility>
#include <variant>

namespace talvex {

struct Error {
  std::string message;
};

template <class T> class Result {
public:
  Result(T value) : data_(std::move(value)) {}
  Result(Error error) : data_(std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T &value() const & { return std::get<0>(data_); }
  T &value() & { return std::get<0>(data_); }
  T &&value() && { return std::get<0>(std::move(data_)); }
  const std::string &error() const { return std::get<1>(data_).message; }

private:
  std::variant<T, Error> data_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status success() { return Unit{}; }

} // namespace talvex
