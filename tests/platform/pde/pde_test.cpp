// The seam that carries a scripted user's answers to modal alerts and open panels.
#include <gtest/gtest.h>

#include "PDEUserActions.h"

namespace {

TEST(ModalAnswers, EachKindTakesItsEarliestAnswer) {
  PDEClearModalAnswers();
  PDEQueueModalAnswer({PDEModalKind::kOpenPanel, false, "/tmp/a.icc"});
  PDEQueueModalAnswer({PDEModalKind::kAlert, false, "OK"});
  PDEQueueModalAnswer({PDEModalKind::kOpenPanel, true, ""});
  PDEQueueModalAnswer({PDEModalKind::kAlert, false, "Cancel"});
  EXPECT_EQ(PDEPendingModalAnswers(), 4u);

  PDEModalAnswer a;
  ASSERT_TRUE(PDETakeModalAnswer(PDEModalKind::kAlert, &a));
  EXPECT_EQ(a.value, "OK");
  ASSERT_TRUE(PDETakeModalAnswer(PDEModalKind::kOpenPanel, &a));
  EXPECT_FALSE(a.cancel);
  EXPECT_EQ(a.value, "/tmp/a.icc");
  ASSERT_TRUE(PDETakeModalAnswer(PDEModalKind::kOpenPanel, &a));
  EXPECT_TRUE(a.cancel);
  EXPECT_FALSE(PDETakeModalAnswer(PDEModalKind::kOpenPanel, &a));
  EXPECT_EQ(PDEPendingModalAnswers(), 1u);
  PDEClearModalAnswers();
  EXPECT_FALSE(PDETakeModalAnswer(PDEModalKind::kAlert, &a));
}

}  // namespace
