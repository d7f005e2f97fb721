// What one connection holds, phase by phase, as its budgets count it.
#include "http/connection_memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/connection_registry.h"
#include "http/protocol/held_bytes.h"

namespace {

using namespace std::chrono_literals;
using http::ConnectionMemory;
using http::MemoryBudget;
using http::RegistryEntry;

constexpr std::size_t BudgetBytes = 64 * 1024;
constexpr std::size_t AnswerAllowance = 4 * 1024;

MemoryBudget::MakeRoom NoRoomMade() {
  return [](const RegistryEntry*) { return false; };
}

class ConnectionMemoryTest : public testing::Test {
 protected:
  // No allowance for requests, so that everything they keep is counted.
  MemoryBudget requests_{{BudgetBytes, 0, 20ms}, NoRoomMade()};
  MemoryBudget answers_{{BudgetBytes, AnswerAllowance, 20ms}, NoRoomMade()};
  RegistryEntry entry_;
};

TEST_F(ConnectionMemoryTest, WhileTheRequestTakesFromTheBudget_ItsEntrySaysSo) {
  ConnectionMemory memory({requests_, answers_}, entry_, false);
  ASSERT_TRUE(memory.Fit(1000));
  EXPECT_TRUE(entry_.takes_from_request_budget.IsSet());
  EXPECT_EQ(requests_.Taken(), 1000u);
  ASSERT_TRUE(memory.Fit(0));
  EXPECT_FALSE(entry_.takes_from_request_budget.IsSet());
  ASSERT_TRUE(memory.Fit(500));
  memory.EndReading();
  EXPECT_FALSE(entry_.takes_from_request_budget.IsSet());
  EXPECT_EQ(requests_.Taken(), 500u);
}

TEST_F(ConnectionMemoryTest, ARequestBeyondTheBudgetFindsNoRoom_HoldingWhatItHeld) {
  ConnectionMemory memory({requests_, answers_}, entry_, false);
  ASSERT_TRUE(memory.Fit(1000));
  EXPECT_FALSE(memory.Fit(BudgetBytes + 1));
  EXPECT_TRUE(entry_.takes_from_request_budget.IsSet());
  EXPECT_EQ(requests_.Taken(), 1000u);
}

TEST_F(ConnectionMemoryTest, EverythingIsGivenBackWhenItGoes) {
  {
    ConnectionMemory memory({requests_, answers_}, entry_, true);
    ASSERT_TRUE(memory.Fit(1000));
    ASSERT_TRUE(memory.Hold(AnswerAllowance + 1000));
    EXPECT_EQ(answers_.Taken(), 1000u);
  }
  EXPECT_FALSE(entry_.takes_from_request_budget.IsSet());
  EXPECT_EQ(requests_.Taken(), 0u);
  EXPECT_EQ(answers_.Taken(), 0u);
}

TEST_F(ConnectionMemoryTest,
       WhatIsKeptIsTheLogRecord_AndTheAnswersHeaderLinesUntilTheAnswerIsMade) {
  ConnectionMemory memory({requests_, answers_}, entry_, true);
  http::TIdHTTPRequestInfo request;
  request.Command = "GET";
  request.URI = "/" + std::string(1000, 't');
  ASSERT_TRUE(memory.Fit(5000));
  memory.RecordForLog(request, "192.0.2.7");
  EXPECT_EQ(memory.LogRecord().peer_ip, "192.0.2.7");
  EXPECT_EQ(memory.LogRecord().method, "GET");
  EXPECT_EQ(memory.LogRecord().target, request.URI);
  const std::size_t record_bytes = http::HeapBytes(memory.LogRecord().peer_ip) +
                                   http::HeapBytes(memory.LogRecord().method) +
                                   http::HeapBytes(memory.LogRecord().target);
  http::TIdHTTPResponseInfo response;
  response.CustomHeaders.SetValue("Access-Control-Allow-Origin", std::string(2000, 'o'));
  memory.KeepWithAnswerHeaders(response.CustomHeaders);
  EXPECT_EQ(requests_.Taken(), record_bytes + http::HeapBytes(response.CustomHeaders));
  (void)memory.MakeAnswer(response, false, 0);
  EXPECT_EQ(requests_.Taken(), record_bytes);
}

TEST_F(ConnectionMemoryTest, WithoutARequestLog_NoRecordIsKept) {
  ConnectionMemory memory({requests_, answers_}, entry_, false);
  http::TIdHTTPRequestInfo request;
  request.Command = "GET";
  request.URI = "/" + std::string(1000, 't');
  memory.RecordForLog(request, "192.0.2.7");
  EXPECT_EQ(memory.LogRecord().target, "");
  memory.KeepOnlyLogRecord();
  EXPECT_EQ(requests_.Taken(), 0u);
}

TEST_F(ConnectionMemoryTest, TheAnswerHoldsJustItsHeaderBlockAndTheBodyItSends) {
  ConnectionMemory memory({requests_, answers_}, entry_, false);
  const std::string body(AnswerAllowance + 3000, 'b');
  http::TIdHTTPResponseInfo answer;
  answer.SetStatusCode(200);
  answer.BodyText = body;
  const std::string header_block = memory.MakeAnswer(answer, false, 0);
  EXPECT_EQ(answer.BodyText, body);
  EXPECT_EQ(answers_.Taken(), header_block.size() + body.size() - AnswerAllowance);
  http::TIdHTTPResponseInfo head_answer;
  head_answer.SetStatusCode(200);
  head_answer.BodyText = body;
  (void)memory.MakeAnswer(head_answer, true, 0);
  EXPECT_EQ(head_answer.BodyText, "");
  EXPECT_EQ(answers_.Taken(), 0u);
}

TEST_F(ConnectionMemoryTest, AnAnswerThatFindsNoRoomIsABare503) {
  ConnectionMemory memory({requests_, answers_}, entry_, false);
  http::TIdHTTPResponseInfo answer;
  answer.SetStatusCode(200);
  answer.BodyText = std::string(AnswerAllowance + BudgetBytes, 'b');
  answer.CustomHeaders.SetValue("X-Kept", "no");
  const std::string header_block = memory.MakeAnswer(answer, false, 0);
  EXPECT_EQ(answer.StatusCode(), 503);
  EXPECT_EQ(answer.BodyText, "");
  EXPECT_EQ(header_block.rfind("HTTP/1.1 503 ", 0), 0u);
  EXPECT_EQ(header_block.find("X-Kept"), std::string::npos);
  EXPECT_EQ(answers_.Taken(), 0u);
}

}  // namespace
