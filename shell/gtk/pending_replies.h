#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace tonquel {

// The page's requests that wait for their answer, each holding WebKit's reply object and the
// JavaScript context it answers in. Those are created, answered and released on the main
// thread only; everything that travels to worker threads and back is the request's number.
class PendingReplies {
 public:
  using Id = std::uint64_t;

  PendingReplies() = default;
  ~PendingReplies();
  PendingReplies(const PendingReplies&) = delete;
  PendingReplies& operator=(const PendingReplies&) = delete;

  // Keeps the reply until it is answered. Main thread.
  Id add(WebKitScriptMessageReply* reply, JSCContext* context);

  // Answers the request once and lets go of it; a number already answered is ignored. The
  // page's promise resolves with the JSON text of the value, or rejects with the error text.
  // Main thread.
  void resolve(Id id, const nlohmann::ordered_json& value);
  void reject(Id id, const std::string& error_text);

 private:
  struct Waiting {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };

  // Takes the request out of the table; false when it is not there.
  bool take(Id id, Waiting& waiting);
  static void release(const Waiting& waiting);

  Id next_id_ = 0;
  std::map<Id, Waiting> waiting_;
};

}  // namespace tonquel
