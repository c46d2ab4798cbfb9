# Run by CTest: every discovered case of the peer executable carries the labels wnetwork and peer.
if(wnetwork_peer_tests_TESTS)
  set_tests_properties(${wnetwork_peer_tests_TESTS} PROPERTIES LABELS "wnetwork;peer")
endif()
