wrk.method = "POST"
wrk.body = "f=lb&p=0"
